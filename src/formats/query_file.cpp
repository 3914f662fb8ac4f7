/*
 * Turns a caller's search into an eight-line text file and turns such a file back into fields or a
 * fault. Writing runs from MakeQuery through QueryFileText to CreateUnderFreeName, which retries
 * until a name is really its own. Reading goes from the path overload, which bounds what is
 * loaded, to the stream overload, which checks line by line and stops at the first fault. Both
 * directions share nothing but the order of the lines, as no line carries a label. TakenNames
 * keeps a directory's names in memory, so a program that creates files must call Add to keep it
 * true.
 */
#include "formats/query_file.h"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>
#include <unordered_set>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"

namespace formats {
namespace fs = std::filesystem;

namespace {

// Fallback names: a letter and three base-36 characters after MMDD.
constexpr std::int64_t kBase36Cubed = 36 * 36 * 36;
// 26 x 46,656 = 1,213,056 names. Fourteen for each second use 1,209,600 of them, so no two seconds
// of a day share their first fourteen.
constexpr std::int64_t kFallbackNames = 26 * kBase36Cubed;
// Fallback names set aside for each second of the day: 14 x 86400 fit into kFallbackNames.
constexpr std::int64_t kFallbacksPerSecond = kFallbackNames / 86'400;

constexpr std::string_view kBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool HasControlCharacter(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        // Without the cast, bytes from 128 up would be negative where char is signed, count as
        // below 32, and get accented code page 437 letters refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

// Leaves query unset, so a refused reading never carries half-read fields.
QueryReading Refused(QueryFault fault, std::size_t line) {
    QueryReading reading;
    reading.fault = fault;
    reading.line = line;
    return reading;
}

}  // namespace

QueryFile MakeQuery(const std::array<std::string, 4>& boardLines, std::string_view userName,
                    std::string_view searchWord, const text::CivilTime& now) {
    QueryFile query;
    query.address = boardLines;
    query.sender = text::ToUpper(userName);
    query.addressee = std::string(kQueryAddressee);
    query.dateLine = QueryDateLine(now);
    query.searchWord = text::ToUpper(searchWord);
    return query;
}

std::string QueryDateLine(const text::CivilTime& now) {
    return text::DateText(now) + " at " + text::TimeText(now);
}

std::string QueryFileText(const QueryFile& query) {
    std::string bytes;
    for (const std::string& line : query.address) {
        bytes += line;
        bytes += text::kCrLf;
    }
    for (const std::string* line :
         {&query.sender, &query.addressee, &query.dateLine, &query.searchWord}) {
        bytes += *line;
        bytes += text::kCrLf;
    }
    return bytes;
}

QueryReading ReadQueryFile(std::istream& in) {
    std::array<std::string, kQueryLineCount> lines;
    for (std::size_t i = 0; i < kQueryLineCount; ++i) {
        // One byte more than allowed tells a line that is too long from one that just fits.
        if (!text::ReadLine(in, lines[i], kMaxQueryLineLength + 1)) {
            return Refused(QueryFault::kTooFewLines, i + 1);
        }
        // Length is tested before content, so a line that is both too long and holds a control
        // character is reported as too long.
        if (lines[i].size() > kMaxQueryLineLength) {
            return Refused(QueryFault::kLineTooLong, i + 1);
        }
        if (HasControlCharacter(lines[i])) {
            return Refused(QueryFault::kControlCharacter, i + 1);
        }
    }
    QueryFile query;
    std::move(lines.begin(), lines.begin() + 4, query.address.begin());
    query.sender = std::move(lines[4]);
    query.addressee = std::move(lines[5]);
    query.dateLine = std::move(lines[6]);
    query.searchWord = std::move(lines[7]);
    QueryReading reading;
    reading.query = std::move(query);
    return reading;
}

// Loads at most 8 x (255 + 2) + 1 = 2057 bytes into memory and parses that copy.
QueryReading ReadQueryFile(const fs::path& path) {
    platform::Descriptor fd;
    try {
        fd = platform::OpenRegularFile(path, platform::Links::kRefuse);
    } catch (const std::system_error& error) {
        if (error.code() != platform::FileError::kNotRegularFile) throw;
        return Refused(QueryFault::kNotRegularFile, 0);
    }
    // Eight lines of the longest length with their line ends, and one byte to spare: a file
    // whose eight lines are all acceptable is read whole; of any other, enough to tell why.
    std::istringstream in(
        platform::ReadUpTo(fd, kQueryLineCount * (kMaxQueryLineLength + 2) + 1, path));
    return ReadQueryFile(in);
}

std::string FaultText(const QueryReading& reading) {
    const std::string line = "line " + std::to_string(reading.line);
    switch (reading.fault) {
        case QueryFault::kNone:
            return "no fault";
        case QueryFault::kNotRegularFile:
            return "not a regular file";
        case QueryFault::kTooFewLines:
            return "fewer than " + std::to_string(kQueryLineCount) + " lines";
        case QueryFault::kLineTooLong:
            return line + " is longer than " + std::to_string(kMaxQueryLineLength) + " bytes";
        case QueryFault::kControlCharacter:
            return line + " holds a control character";
    }
    return "unknown fault";
}

// For 14 March, 09:05:07, attempt 0 gives 03140705. Attempt 1 takes second 32,707 x 14 = index
// 457,898, which is 9 x 46,656 + 37,994: letter J, then TBE, so 0314JTBE. Attempt 15 runs on into
// the names of 09:05:08.
std::string TimeStampedName(const text::CivilTime& now, std::string_view extension, int attempt) {
    std::string name = text::TwoDigits(now.month) + text::TwoDigits(now.day);
    if (attempt <= 0) {
        name += text::TwoDigits(now.second) + text::TwoDigits(now.minute);
    } else {
        const std::int64_t secondOfDay = now.hour * 3600 + now.minute * 60 + now.second;
        // The remainder wraps late seconds round to A000, so attempts 1 to kFallbackNames go
        // through every fallback name exactly once.
        const std::int64_t index =
            (secondOfDay * kFallbacksPerSecond + attempt - 1) % kFallbackNames;
        name += static_cast<char>('A' + index / kBase36Cubed);
        std::int64_t rest = index % kBase36Cubed;
        char digits[3];
        // Filled from the right, lowest digit first. Leading zeros stay (5 becomes 005), which
        // holds the name at eight characters before the extension.
        for (int i = 2; i >= 0; --i) {
            digits[i] = kBase36[static_cast<std::size_t>(rest % 36)];
            rest /= 36;
        }
        name.append(digits, 3);
    }
    name += extension;
    return name;
}

TakenNames::TakenNames(const fs::path& directory, std::span<const fs::path> alsoAvoid)
    : directory_(directory) {
    auto add = [&](const fs::path& folder) {
        for (const std::string& name : platform::FindFiles(folder, "*"))
            names_.insert(text::ToUpper(name));
    };
    add(directory);
    for (const fs::path& folder : alsoAvoid)
        add(folder);
}

// Both sides are upper-cased, here and on insertion; folding only one would let a lower-case file
// on disk go unnoticed.
bool TakenNames::Contains(std::string_view name) const {
    return names_.contains(text::ToUpper(name));
}

void TakenNames::Add(std::string_view name) {
    names_.insert(text::ToUpper(name));
}

// nextAttempt_ is left on the name returned, not past it: asking again without Add gives the same
// name, and after Add the search steps over it.
std::string TakenNames::FreeName(const text::CivilTime& now, std::string_view extension) {
    const std::string first = TimeStampedName(now, extension, 0);
    if (first != lastFirstName_) {
        lastFirstName_ = first;
        nextAttempt_ = 0;
    }
    // Names before nextAttempt_ were free once and have been handed out since, or were
    // taken then; either way they are taken now, as nothing frees a name during a run.
    for (; nextAttempt_ <= kFallbackNames; ++nextAttempt_) {
        std::string name = TimeStampedName(now, extension, static_cast<int>(nextAttempt_));
        if (!Contains(name)) return name;
    }
    throw std::system_error(EEXIST, std::generic_category(),
                            "no free file name left in " + directory_.string());
}

// Lists the folders afresh on each call, so the answer holds only for that moment.
bool NameTaken(std::string_view name, const fs::path& directory,
               std::span<const fs::path> alsoAvoid) {
    return TakenNames(directory, alsoAvoid).Contains(name);
}

std::string FreeName(const text::CivilTime& now, std::string_view extension,
                     const fs::path& directory, std::span<const fs::path> alsoAvoid) {
    return TakenNames(directory, alsoAvoid).FreeName(now, extension);
}

std::string CreateUnderFreeName(const fs::path& directory, const text::CivilTime& now,
                                std::string_view extension, std::string_view bytes,
                                std::span<const fs::path> alsoAvoid) {
    // A name can be taken between the look and the creation (another program writing into
    // the same directory); the next look passes over it.
    for (int tries = 0; tries < 100; ++tries) {
        // The free function builds a new listing on each try. That is what makes a name lost to
        // another program show up as taken; a TakenNames kept across tries would offer it again.
        std::string name = FreeName(now, extension, directory, alsoAvoid);
        if (platform::CreateWhole(directory / name, bytes)) return name;
    }
    throw std::system_error(EEXIST, std::generic_category(),
                            "cannot find a free file name in " + directory.string());
}

std::string WriteQueryFile(const fs::path& directory, const QueryFile& query,
                           const text::CivilTime& now) {
    return CreateUnderFreeName(directory, now, kQueryExtension, QueryFileText(query));
}

}  // namespace formats
