#include "netproc/query_answer.h"

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "formats/door_files.h"
#include "formats/record_scan.h"
#include "netproc/file_moves.h"
#include "netproc/job_runner.h"
#include "netproc/journal.h"
#include "netproc/members.h"
#include "netproc/names.h"
#include "netproc/publish.h"
#include "netproc/received_names.h"
#include "netproc/reply_limits.h"
#include "netproc/travel_names.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/printable.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

// Record lines go into a reply as their first 79 characters.
constexpr std::size_t kReplyLineLength = 79;

void AppendLine(std::string& reply, std::string_view line) {
    reply += line;
    reply += text::kCrLf;
}

void AppendRecordLine(std::string& reply, const formats::RecordLine& line) {
    AppendLine(reply, formats::View(line).substr(0, kReplyLineLength));
}

// The lines that do not start with a blank.
template <std::size_t N>
void AppendFilledLines(std::string& reply, const std::array<formats::RecordLine, N>& lines) {
    // Only the first character decides: a line that is indented is left out even when text follows
    // the blank.
    for (const formats::RecordLine& line : lines) {
        if (line[0] != ' ') AppendRecordLine(reply, line);
    }
}

}  // namespace

std::string ReplyText(const MailConfig& config, const text::CivilTime& now, std::string_view caller,
                      const formats::MedicalRecord& record) {
    const auto& a = config.addressText;
    std::string reply;
    AppendLine(reply, "From : Tansy @ " + a[0] + ":" + a[1] + "/" + a[2] + "." + a[3]);
    AppendLine(reply, "Date : " + formats::QueryDateLine(now));
    AppendLine(reply, caller);
    AppendLine(reply, "ILLNESS: " + std::string(formats::View(record.illnessName)));
    AppendLine(reply, "DEFINITION:");
    AppendFilledLines(reply, record.definition);
    AppendLine(reply, "BODY PARTS INVOLVED:");
    // Unlike the definition, these lines go in even when blank, so the section has a fixed length.
    for (const auto& line : record.bodyParts)
        AppendRecordLine(reply, line);
    AppendLine(reply, "SEX AFFECTED:");
    AppendRecordLine(reply, record.riskGroup);
    AppendLine(reply, "SYMPTOMS:");
    AppendFilledLines(reply, record.symptoms);
    AppendLine(reply, "CAUSE:");
    AppendRecordLine(reply, record.cause);
    AppendLine(reply, "PREVENTION:");
    AppendFilledLines(reply, record.prevention);
    return reply;
}

DestinationReading ReplyDestination(const formats::QueryFile& query) {
    Destination asker;
    // In the order of the query's lines and of kAddressParts; the loop uses one index for all
    // three.
    std::int16_t* numbers[] = {&asker.address.zone, &asker.address.net, &asker.address.node,
                               &asker.address.point};
    for (std::size_t i = 0; i < 4; ++i) {
        asker.text[i] = ConfigValue(query.address[i]);
        const auto number = ReadNumber(asker.text[i]);
        if (!number || *number < kAddressParts[i].lowest) {
            return {.destination = std::nullopt,
                    .fault = "the " + std::string(kAddressParts[i].name) + " \"" + asker.text[i] +
                             "\" of line " + std::to_string(i + 1) + " lies outside " +
                             std::to_string(kAddressParts[i].lowest) + "..32767"};
        }
        *numbers[i] = *number;
    }
    return {.destination = std::move(asker), .fault = {}};
}

namespace {

// The machine's log takes the first refusals of a run one by one, then how many more there
// were: a flood of queries from outside must not flood the log as well.
constexpr int kMostRefusalsLogged = 10;

// Refusals of queries from boards that are no members: each on the console, and the first
// ones in the machine's log.
class Refusals {
  public:
    explicit Refusals(RunContext& run) : run_(run) {}

    // Logs how many refusals the log was not told of one by one.
    void LogTheRest() const {
        if (count_ <= kMostRefusalsLogged || run_.systemLog == nullptr) return;
        run_.systemLog->Failure(std::to_string(count_ - kMostRefusalsLogged) +
                                " more queries from boards that are no members were refused "
                                "this run; the run's output lists them");
    }

    void Refuse(const std::string& line) {
        run_.console.Line(line, kRefusalColour);
        if (++count_ <= kMostRefusalsLogged && run_.systemLog != nullptr) {
            run_.systemLog->Failure(
                text::Printable(line, text::Keep::kAscii, text::Shown::kHexEscape));
        }
    }

  private:
    RunContext& run_;
    int count_ = 0;
};

// A query of a member: what it asks, who asked, and what the search found for it.
struct Arrived {
    std::string fileName;
    std::optional<FileIdentity> identity;
    formats::QueryFile query;
    const Destination* asker = nullptr;  // the board of node.dat
    std::int64_t matches = 0;
    std::vector<std::int64_t> records;  // the first matches, as many as a query may have
};

// Reads the arrived query fileName: nothing, after a console line, when it is no regular
// file (left alone), no door wrote it or no member sent it (deleted unanswered).
std::optional<Arrived> ReadArrived(const std::string& fileName, RunContext& run,
                                   Refusals& refusals) {
    const fs::path path = run.folders.inbound / fileName;
    const auto identity = IdentityOf(path);
    const formats::QueryReading reading = formats::ReadQueryFile(path);
    if (reading.fault == formats::QueryFault::kNotRegularFile || !identity) {
        run.console.Line("Skipped " + fileName + ": not a regular file", kRefusalColour);
        return std::nullopt;
    }
    std::string fault = formats::FaultText(reading);
    std::optional<Destination> named;
    if (reading.query) {
        DestinationReading destination = ReplyDestination(*reading.query);
        named = std::move(destination.destination);
        fault = std::move(destination.fault);
    }
    if (!named) {
        RemoveFile(path);
        run.console.Line("Refused " + fileName + ": " + fault + "; deleted unanswered",
                         kRefusalColour);
        return std::nullopt;
    }
    const Membership membership = MemberOf(run.boards, run.config.origin, named->address);
    if (membership.member == nullptr) {
        RemoveFile(path);
        refusals.Refuse("Refused " + fileName + ": " + membership.refusal + "; deleted unanswered");
        return std::nullopt;
    }
    return Arrived{.fileName = fileName,
                   .identity = identity,
                   .query = *reading.query,
                   .asker = membership.member,
                   .matches = 0,
                   .records = {}};
}

// Counts each query's matches and keeps the record numbers of the first ones, as many as
// maxPerQuery (every one for 0), in record order.
void FindMatches(const formats::RecordFile& records, std::vector<Arrived>& queries,
                 int maxPerQuery) {
    std::vector<std::string> words;
    for (const Arrived& arrived : queries)
        words.push_back(text::ToUpper(arrived.query.searchWord));
    formats::ScanNameAndDefinitionForWords(
        records, words, [&](std::size_t i, std::int64_t number, const formats::MedicalRecord&) {
            Arrived& arrived = queries[i];
            ++arrived.matches;
            if (maxPerQuery == 0 || arrived.records.size() < static_cast<std::size_t>(maxPerQuery))
                arrived.records.push_back(number);
        });
}

// The job that answers arrived with its first replies: each written into the spool folder,
// to go to the asking board.
Job AnswerJob(RunContext& run, const formats::RecordFile& records, const Arrived& arrived,
              std::int64_t replies, formats::TakenNames& spooled) {
    Job job;
    job.id = run.journal.NewJobId();
    job.kind = JobKind::kAnswer;
    job.source = arrived.fileName;
    job.sourceIdentity = arrived.identity;
    formats::MedicalRecord record;
    for (std::int64_t k = 0; k < replies; ++k) {
        records.Read(arrived.records[static_cast<std::size_t>(k)], record);
        const text::CivilTime now = run.clock.Now();
        Attachment reply;
        reply.temporary = WriteTemporary(run.folders.spool,
                                         ReplyText(run.config, now, arrived.query.sender, record));
        reply.name = run.names.Next(spooled, formats::kReplyExtension);
        reply.to = {*arrived.asker};
        reply.messages.resize(1);
        job.attachments.push_back(std::move(reply));
    }
    return job;
}

// What the console says of a query the limits cut, or of one that waits.
std::string LimitNote(const Arrived& arrived, const Allotment& allotment,
                      const MailConfig& config) {
    const std::string cut =
        arrived.fileName + ": " + std::to_string(arrived.matches) + " illnesses match; " +
        (allotment.replies == 1
             ? std::string("the first is answered")
             : "the first " + std::to_string(allotment.replies) + " are answered");
    switch (allotment.kind) {
        case Allotted::kEveryMatch:
            return {};
        case Allotted::kCutToQueryLimit:
            return cut + " (line 10 of MAIL.CFG)";
        case Allotted::kCutToBoardLimit:
            return cut + ", as many as " + FullText(arrived.asker->address) +
                   " may have in one run (line 11 of MAIL.CFG)";
        case Allotted::kWaits:
            break;
    }
    return arrived.fileName +
           " waits in the inbound for the next run: " + FullText(arrived.asker->address) +
           " has had " + std::to_string(allotment.boardHad) + " of the " +
           std::to_string(config.maxRepliesPerBoard) +
           " replies one board may have in one run (line 11 of MAIL.CFG)";
}

}  // namespace

void AnswerQueries(RunContext& run) {
    std::vector<Arrived> queries;
    Refusals refusals(run);
    for (const std::string& name : platform::FindFiles(run.folders.inbound, "*")) {
        if (!IsArrivedName(name, formats::kQueryExtension)) continue;
        if (DropIfTakenBefore(run, run.folders.inbound / name, name)) continue;
        if (auto arrived = ReadArrived(name, run, refusals)) queries.push_back(std::move(*arrived));
    }
    refusals.LogTheRest();
    if (queries.empty()) return;
    const formats::RecordFile records(
        platform::FindPath(run.folders.work, formats::kRecordFileName), formats::Access::kReadOnly);
    // A damaged file's whole records are searched; the sysop reads why in the run's output and
    // in the machine's log, which a mail event's output may never reach.
    if (const std::optional<std::string> damage = records.Damage()) {
        run.console.Line(*damage, kRefusalColour);
        if (run.systemLog != nullptr) run.systemLog->Failure(*damage);
    }
    const MailConfig& config = run.config;
    FindMatches(records, queries, config.maxRepliesPerQuery);
    std::vector<Asking> asking;
    for (const Arrived& arrived : queries)
        asking.push_back({.board = arrived.asker->address, .matches = arrived.matches});
    const std::vector<Allotment> allotments =
        AllotReplies(asking, config.maxRepliesPerQuery, config.maxRepliesPerBoard);

    formats::TakenNames spooled(run.folders.spool);
    std::vector<Job> jobs;
    std::map<int, std::string> notes;
    std::vector<std::string> waiting;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const std::string note = LimitNote(queries[i], allotments[i], config);
        if (allotments[i].kind == Allotted::kWaits) {
            waiting.push_back(note);
            continue;
        }
        jobs.push_back(AnswerJob(run, records, queries[i], allotments[i].replies, spooled));
        if (!note.empty()) notes[jobs.back().id] = note;
    }
    JobRunner(run).Plan(jobs, [&](const Job& job) {
        run.console.ClearScreen();
        run.console.Line("Processing Search...", {4, 0});
        if (const auto note = notes.find(job.id); note != notes.end())
            run.console.Line(note->second, kFileColour);
    });
    for (const std::string& note : waiting)
        run.console.Line(note, kFileColour);
    // Only the queries answered, and only now: a crash before this answers them again, never
    // loses one; one that waits for a later run is not taken in yet.
    for (const Job& job : jobs)
        run.received.Taken(job.source);
    run.received.Save();
}

}  // namespace tansy
