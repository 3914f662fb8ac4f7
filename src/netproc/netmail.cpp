/*
 * Builds file-attach messages, stores them under free numbers, and lists the files that unsent
 * messages still name. NetmailWriter works in two steps: PrepareMessage() writes a message to a
 * temporary, and PublishMessage() gives it its N.msg name. Rescan() sets both counters from the
 * directory: planned_ numbers messages as they are prepared, next_ as they are placed. The number
 * inside a message can therefore differ from the one in its file name when another program takes
 * numbers in between.
 */
#include "netproc/netmail.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "netproc/file_moves.h"
#include "netproc/publish.h"
#include "netproc/run_error.h"
#include "platform/files.h"
#include "text/lines.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The lowest number given, so an empty directory gets 2.msg first.
constexpr std::uint64_t kFirstMessageNumber = 2;

struct Names {
    std::string_view sender;
    std::string_view receiver;
};

Names NamesOf(MessageKind kind) {
    if (kind == MessageKind::kQuery) {
        return {"Salvia Net Processor V 1.0", "Salvia Net Processor V 1.0.0"};
    }
    return {"Salvia Tansy V 1.0", "Salvia Tansy V 1.0.0"};
}

// text, a NUL and blanks up to width (text is no longer than width - 1).
void AppendField(std::string& bytes, std::string_view text, std::size_t width) {
    // The field is measured from here, not from the start of the message. "AB" with width 5
    // becomes A, B, a NUL and two blanks.
    const std::size_t start = bytes.size();
    bytes += text.substr(0, width - 1);
    bytes += '\0';
    bytes.resize(start + width, ' ');
}

// Low byte first: 0x1234 is stored as 34 12. The unsigned copy keeps the sign of a negative value
// out of the shift.
void AppendWord(std::string& bytes, std::int16_t value) {
    const auto word = static_cast<std::uint16_t>(value);
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>(word >> 8);
}

// The reverse of AppendWord(). The caller makes sure that offset + 1 lies within bytes.
std::uint16_t WordAt(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::string KludgeLine(std::string_view line) {
    return "\x01" + std::string(line) + std::string(text::kCrLf);
}

}  // namespace

// Sits between fixed fields of the header, so its length must not vary. 5 March 2024 starts it as
// "05 Mar 24".
std::string DateField(const text::CivilTime& t) {
    // Keeps the index within kMonths even for a month outside 1 to 12.
    const int month = std::clamp(t.month, 1, 12);
    return text::TwoDigits(t.day) + " " + std::string(kMonths[month - 1]) + " " +
           text::TwoDigits(t.year % 100) + "  " + text::TimeText(t) + " ";
}

// The upper 22 bits come from the time in seconds, the lower 10 from the number: second 5 and
// number 3 give 5 * 1024 + 3 = 5123. Within one second 1024 numbers in a row give different
// serials; the time part repeats after 4194304 seconds, about 48 days.
std::uint32_t MessageSerial(const text::CivilTime& t, std::uint64_t number) {
    const std::int64_t seconds = text::DaysFromCivil(t.year, t.month, t.day) * 86'400 +
                                 t.hour * 3600 + t.minute * 60 + t.second;
    const auto time = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) & 0x3F'FFFF);
    return time << 10 | static_cast<std::uint32_t>(number & 0x3FF);
}

std::string NetMessageBytes(const NetMessage& message) {
    // Refused rather than shortened: AppendField() would cut the path silently, and the message
    // would then name another file.
    if (message.subject.size() > kMaxSubjectLength) {
        throw RunError(
            "the path " + message.subject + " is " + std::to_string(message.subject.size()) +
            " bytes long; a message's subject holds at most " + std::to_string(kMaxSubjectLength));
    }
    const Names names = NamesOf(message.kind);
    std::string bytes;
    bytes.reserve(kHeaderLength + 160);
    AppendField(bytes, names.sender, 36);
    AppendField(bytes, names.receiver, 36);
    AppendField(bytes, message.subject, kSubjectLength);
    bytes += DateField(message.written);
    const Address& from = message.from;
    const Address& to = message.to;
    // Thirteen 16-bit words whose order is the stored message format. The pairs do not all run the
    // same way: the destination's node comes before the origin's, but the origin's net before the
    // destination's.
    for (const std::int16_t word :
         {std::int16_t{0}, to.node, from.node, std::int16_t{0}, from.net, to.net, to.zone,
          from.zone, to.point, from.point, std::int16_t{0}, static_cast<std::int16_t>(kAttributes),
          std::int16_t{0}}) {
        AppendWord(bytes, word);
    }

    // Two literals on purpose: in one, the F of FLAGS would be read as a further hex digit of
    // \x01.
    bytes +=
        "\x01"
        "FLAGS KFS ";
    bytes += text::kCrLf;
    // Eight hex digits and the closing NUL; a 32-bit value never needs more.
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08x", MessageSerial(message.written, message.number));
    bytes += KludgeLine("MSGID: " + FullText(from) + " " + serial);
    bytes += KludgeLine("INTL " + NodeText(to) + " " + NodeText(from));
    // Point 0 is the board itself, so the point lines are written only for other values.
    if (from.point != 0) bytes += KludgeLine("FMPT " + std::to_string(from.point));
    if (to.point != 0) bytes += KludgeLine("TOPT " + std::to_string(to.point));
    bytes += KludgeLine("PID: Tansy v1.00 hollis100");
    return bytes;
}

// Reads the leading digits: "12.msg" gives 12, and a name that starts with no digit gives 0.
std::uint64_t MessageNumberOf(std::string_view name) {
    std::uint64_t number = 0;
    for (char c : name) {
        if (c < '0' || c > '9') break;
        // A name of absurdly many digits saturates rather than wrapping round to a low number.
        if (number > (UINT64_MAX - 9) / 10) return UINT64_MAX / 2;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// One above the highest number, without filling gaps: 2, 3 and 7 give 8. A name without a number
// counts as 0 and cannot bring the result below 2.
std::uint64_t NextMessageNumber(const fs::path& directory) {
    std::uint64_t next = kFirstMessageNumber;
    for (const std::string& name : platform::FindFiles(directory, "*.msg")) {
        next = std::max(next, MessageNumberOf(name) + 1);
    }
    return next;
}

// Reads only the header of each message. A file counts when its message has the local attribute
// and not the sent one.
std::set<std::string> UnsentAttachments(const fs::path& directory) {
    std::set<std::string> attached;
    for (const std::string& name :
         platform::FindFiles(directory, "*.msg", platform::EntryKind::kRegularFilesOnly)) {
        const auto header = ReadFilePrefix(directory / name, kHeaderLength);
        // A message that gave no full header is passed over, so the reads at fixed offsets below
        // stay within the string.
        if (!header || header->size() < kHeaderLength) continue;
        const std::uint16_t attributes = WordAt(*header, kAttributeOffset);
        if ((attributes & kLocalAttribute) == 0 || (attributes & kSentAttribute) != 0) continue;
        std::string subject = header->substr(kSubjectOffset, kSubjectLength);
        // The subject ends at its NUL; if there is none, find() gives npos and the minimum keeps
        // the whole field.
        subject.resize(std::min(subject.find('\0'), subject.size()));
        // Paths written with backslashes then compare equal to those with slashes.
        std::replace(subject.begin(), subject.end(), '\\', '/');
        attached.insert(std::move(subject));
    }
    return attached;
}

NetmailWriter::NetmailWriter(fs::path directory, Address origin, platform::Clock& clock,
                             Console& console)
    : directory_(std::move(directory)), origin_(origin), clock_(clock), console_(console) {}

// Setting planned_ back as well gives up the numbers of messages prepared but not placed.
void NetmailWriter::Rescan() {
    next_ = NextMessageNumber(directory_);
    planned_ = next_;
}

// Many messages can be prepared before the first is placed: with planned_ at 5, three calls use 5,
// 6 and 7. The returned temporary goes to PublishMessage() later.
std::string NetmailWriter::PrepareMessage(const fs::path& attachedFile, MessageKind kind,
                                          const Destination& destination) {
    const NetMessage message{.kind = kind,
                             .subject = attachedFile.string(),
                             .from = origin_,
                             .to = destination.address,
                             .written = clock_.Now(),
                             .number = planned_++};
    return WriteTemporary(directory_, NetMessageBytes(message));
}

std::uint64_t NetmailWriter::PublishMessage(const std::string& temporary,
                                            const fs::path& attachedFile,
                                            const Destination& destination) {
    std::uint64_t number = next_;
    // A number that another program has taken meanwhile is passed over.
    while (!platform::PlaceNoReplace(directory_ / temporary,
                                     directory_ / (std::to_string(number) + ".msg")))
        ++number;
    next_ = number + 1;
    // Never lowered: with planned_ at 8, placing number 5 leaves it at 8, while placing number 9
    // raises it to 10.
    planned_ = std::max(planned_, next_);
    console_.Line("Writing NetMsg # " + std::to_string(number), {3, 0});
    console_.Line(
        "Sending " + attachedFile.filename().string() + " " + DestinationText(destination), {3, 0});
    return number;
}

// Does both steps for a single message, with the folder flushed between them so that the temporary
// is on disk before it gets its final name.
std::uint64_t NetmailWriter::WriteNetMsg(const fs::path& attachedFile, MessageKind kind,
                                         const Destination& destination) {
    const std::string temporary = PrepareMessage(attachedFile, kind, destination);
    const fs::path folders[] = {directory_};
    platform::SyncFolders(folders);
    return PublishMessage(temporary, attachedFile, destination);
}

}  // namespace tansy
