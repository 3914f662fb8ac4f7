#include "netproc/query_answer.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "formats/door_files.h"
#include "formats/record_scan.h"
#include "netproc/file_moves.h"
#include "netproc/job_runner.h"
#include "netproc/journal.h"
#include "netproc/names.h"
#include "netproc/publish.h"
#include "netproc/travel_names.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"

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

// A query to answer: what it asks, who asked, and the job that answers it.
struct Arrived {
    formats::QueryFile query;
    Destination asker;
    Job job;
};

// Reads the arrived query fileName: nothing, after a console line, when it is no regular
// file (left alone) or no door wrote it (deleted unanswered).
std::optional<Arrived> ReadArrived(const std::string& fileName, RunContext& run) {
    const fs::path path = run.folders.inbound / fileName;
    const auto identity = IdentityOf(path);
    const formats::QueryReading reading = formats::ReadQueryFile(path);
    if (reading.fault == formats::QueryFault::kNotRegularFile || !identity) {
        run.console.Line("Skipped " + fileName + ": not a regular file", kRefusalColour);
        return std::nullopt;
    }
    std::string fault = formats::FaultText(reading);
    std::optional<Destination> asker;
    if (reading.query) {
        DestinationReading destination = ReplyDestination(*reading.query);
        asker = std::move(destination.destination);
        fault = std::move(destination.fault);
    }
    if (!asker) {
        RemoveFile(path);
        run.console.Line("Refused " + fileName + ": " + fault + "; deleted unanswered",
                         kRefusalColour);
        return std::nullopt;
    }
    Job job;
    job.id = run.journal.NewJobId();
    job.kind = JobKind::kAnswer;
    job.source = fileName;
    job.sourceIdentity = identity;
    return Arrived{.query = *reading.query, .asker = std::move(*asker), .job = std::move(job)};
}

}  // namespace

void AnswerQueries(RunContext& run) {
    std::vector<Arrived> queries;
    for (const std::string& name : platform::FindFiles(run.folders.inbound, "*")) {
        if (!IsArrivedName(name, formats::kQueryExtension)) continue;
        if (auto arrived = ReadArrived(name, run)) queries.push_back(std::move(*arrived));
    }
    if (queries.empty()) return;
    const formats::RecordFile records(
        platform::FindPath(run.folders.work, formats::kRecordFileName), formats::Access::kReadOnly);
    // A damaged file's whole records are searched; the sysop reads why in the run's output and
    // in the machine's log, which a mail event's output may never reach.
    if (const std::optional<std::string> damage = records.Damage()) {
        run.console.Line(*damage, kRefusalColour);
        if (run.systemLog != nullptr) run.systemLog->Failure(*damage);
    }
    std::vector<std::string> words;
    for (const Arrived& arrived : queries)
        words.push_back(text::ToUpper(arrived.query.searchWord));
    formats::TakenNames spooled(run.folders.spool);
    formats::ScanNameAndDefinitionForWords(
        records, words, [&](std::size_t i, std::int64_t, const formats::MedicalRecord& record) {
            const text::CivilTime now = run.clock.Now();
            Attachment reply;
            reply.temporary = WriteTemporary(
                run.folders.spool, ReplyText(run.config, now, queries[i].query.sender, record));
            reply.name = run.names.Next(spooled, formats::kReplyExtension);
            reply.to = {queries[i].asker};
            reply.messages.resize(1);
            queries[i].job.attachments.push_back(std::move(reply));
        });
    std::vector<Job> jobs;
    for (Arrived& arrived : queries)
        jobs.push_back(std::move(arrived.job));
    JobRunner(run).Plan(jobs, [&](const Job&) {
        run.console.ClearScreen();
        run.console.Line("Processing Search...", {4, 0});
    });
}

}  // namespace tansy
