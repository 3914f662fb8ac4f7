#include "netproc/query_answer.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "formats/record_scan.h"
#include "netproc/file_moves.h"
#include "netproc/names.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

// Record lines go into a reply as their first 79 characters.
constexpr std::size_t kReplyLineLength = 79;

struct Range {
    const char* name;
    int lowest;
};
constexpr Range kAddressRanges[] = {{"zone", 1}, {"net", 1}, {"node", 0}, {"point", 0}};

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
        if (!number || *number < kAddressRanges[i].lowest) {
            return {.destination = std::nullopt,
                    .fault = "the " + std::string(kAddressRanges[i].name) + " \"" + asker.text[i] +
                             "\" of line " + std::to_string(i + 1) + " lies outside " +
                             std::to_string(kAddressRanges[i].lowest) + "..32767"};
        }
        *numbers[i] = *number;
    }
    return {.destination = std::move(asker), .fault = {}};
}

void WriteReply(const formats::MedicalRecord& record, const formats::QueryFile& query,
                const Destination& asker, RunContext& run) {
    const text::CivilTime now = run.clock.Now();
    const std::string name =
        formats::CreateUnderFreeName(run.folders.spool, now, formats::kReplyExtension,
                                     ReplyText(run.config, now, query.sender, record));
    run.netmail.WriteNetMsg(run.folders.spool / name, MessageKind::kReply, asker);
}

void AnswerQuery(const std::string& fileName, const formats::RecordFile& records, RunContext& run) {
    const fs::path path = run.folders.inbound / fileName;
    const formats::QueryReading reading = formats::ReadQueryFile(path);
    if (reading.fault == formats::QueryFault::kNotRegularFile) {
        run.console.Line("Skipped " + fileName + ": not a regular file", kRefusalColour);
        return;
    }
    std::string fault = formats::FaultText(reading);
    std::optional<Destination> asker;
    if (reading.query) {
        DestinationReading destination = ReplyDestination(*reading.query);
        asker = std::move(destination.destination);
        fault = std::move(destination.fault);
    }
    // Deleted before the search, so that a later run does not answer it again whatever
    // happens to this one.
    RemoveFile(path);
    if (!asker) {
        run.console.Line("Refused " + fileName + ": " + fault + "; deleted unanswered",
                         kRefusalColour);
        return;
    }
    run.console.ClearScreen();
    run.console.Line("Processing Search...", {4, 0});
    const formats::QueryFile& query = *reading.query;
    formats::ScanNameAndDefinition(records, text::ToUpper(query.searchWord),
                                   [&](std::int64_t, const formats::MedicalRecord& record) {
                                       WriteReply(record, query, *asker, run);
                                       return formats::ScanStep::kContinue;
                                   });
}

void AnswerQueries(RunContext& run) {
    std::vector<std::string> names;
    for (const std::string& name : platform::FindFiles(run.folders.inbound, "*")) {
        if (IsArrivedName(name, formats::kQueryExtension)) names.push_back(name);
    }
    if (names.empty()) return;
    const fs::path recordPath = platform::FindPath(run.folders.work, kRecordFileName);
    std::error_code error;
    if (!fs::is_regular_file(recordPath, error)) {
        throw std::system_error(ENOENT, std::generic_category(),
                                "cannot open the record file " + recordPath.string());
    }
    const formats::RecordFile records(recordPath);
    for (const std::string& name : names)
        AnswerQuery(name, records, run);
}

}  // namespace tansy
