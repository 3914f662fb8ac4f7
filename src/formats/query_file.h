#pragma once
// The query file: one caller's search word on its way to the other boards of the network.
// Plain code page 437 text, eight lines, each ending in CR LF, no header and no labels:
//
//   line  content
//      1  the asking board's zone    } lines 2-5 of the board's MAIL.CFG, copied as read,
//      2  its net                    } so the answering board knows where to send its
//      3  its node                   } replies
//      4  its point (0 for a node)   }
//      5  the caller's name, upper-cased, not trimmed
//      6  "Salvia Network"
//      7  "MM-DD-YYYY at HH:MM:SS"
//      8  the search word, upper-cased, otherwise as typed (may be empty)
//
// The door writes one into its directory (WriteQueryFile); the network processor reads the
// ones that arrive from other boards (ReadQueryFile), which are outside input: the readers
// never hold more than a few kilobytes of a file, however long its lines.
//
// Names. The door names its query file MMDDSSMI.SLV (month, day, seconds, minutes of the
// moment it is written), and an arrived reply that must be renamed in the door's directory
// gets MMDDSSMI.REP; these names stay on one board (what travels is named by the network
// processor from the board's address). Such a name repeats every hour, and a second file
// in the same second would take it too, so when the name is taken the file gets the first
// free fallback name: MMDD, a letter A-Z, three base-36 characters. Fallback names are never
// all digits, so they cannot look like the time name of another moment, and they are
// counted from the second of the day, so they come round again only on the same date of a
// later year. Names are compared ignoring case, as on DOS; files are created exclusively.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "formats/door_files.h"
#include "platform/temporary_file.h"
#include "text/civil_time.h"

namespace formats {

inline constexpr std::string_view kQueryAddressee = "Salvia Network";
inline constexpr std::size_t kQueryLineCount = 8;

// The longest line a reader accepts. The door writes a caller's name, a word of at most 40
// characters and four short configuration lines; anything longer did not come from a door.
inline constexpr std::size_t kMaxQueryLineLength = 255;

struct QueryFile {
    std::array<std::string, 4> address;  // zone, net, node, point: lines 1-4 as written
    std::string sender;                  // line 5
    std::string addressee;               // line 6
    std::string dateLine;                // line 7
    std::string searchWord;              // line 8
};

// The query a caller sends at now: boardLines are lines 2-5 of MAIL.CFG as read, userName
// and searchWord as the caller has them (both are upper-cased here).
QueryFile MakeQuery(const std::array<std::string, 4>& boardLines, std::string_view userName,
                    std::string_view searchWord, const text::CivilTime& now);

// "MM-DD-YYYY at HH:MM:SS".
std::string QueryDateLine(const text::CivilTime& now);

// The file's bytes: the eight lines, each with CR LF.
std::string QueryFileText(const QueryFile& query);

// What makes a file that arrived as a query unreadable.
enum class QueryFault {
    kNone,
    kNotRegularFile,    // a link, a directory, a device
    kTooFewLines,       // fewer than eight lines
    kLineTooLong,       // a line longer than kMaxQueryLineLength
    kControlCharacter,  // a byte below 32 or 127 inside a line: not text
};

struct QueryReading {
    std::optional<QueryFile> query;  // set when fault is kNone
    QueryFault fault = QueryFault::kNone;
    std::size_t line = 0;  // the line (1-8) the fault was found in, 0 when none
};

// Reads a query from in: eight lines, accepting CR LF or LF; lines after the eighth are not
// read. At most kMaxQueryLineLength + 1 bytes of any line are kept.
QueryReading ReadQueryFile(std::istream& in);

// Reads the query file at path without following a link and without reading more of it
// than eight lines of the longest length accepted. Throws std::system_error when the file
// cannot be opened or read for another reason than being no regular file.
QueryReading ReadQueryFile(const std::filesystem::path& path);

// A short English phrase for the fault, as "fewer than 8 lines".
std::string FaultText(const QueryReading& reading);

// The name of a file written at now with extension (".SLV", ".REP"): attempt 0 gives the
// time name MMDDSSMI + extension, attempts 1, 2, ... the fallback names in order.
std::string TimeStampedName(const text::CivilTime& now, std::string_view extension,
                            int attempt = 0);

// The names a new file must not take: every entry of a directory (and of the folders it
// must also avoid), upper-cased, listed once and kept current as the program adds files, so
// that naming many files costs one listing rather than one per file.
class TakenNames {
  public:
    explicit TakenNames(const std::filesystem::path& directory,
                        std::span<const std::filesystem::path> alsoAvoid = {});

    // True when name is taken, ignoring case.
    bool Contains(std::string_view name) const;
    // Marks name as taken (a file just created or moved in under it).
    void Add(std::string_view name);

    // The first name of TimeStampedName(now, extension, 0, 1, ...) that is not taken; it is
    // not added. The search for one second and extension goes on from where the last one
    // stopped, so naming n files in one second costs n looks, not n x n. Throws
    // std::system_error (EEXIST) when every name is taken.
    std::string FreeName(const text::CivilTime& now, std::string_view extension);

    const std::filesystem::path& Directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
    std::unordered_set<std::string> names_;
    // The next attempt of the last search: its time name (the key) and attempt number.
    std::string lastFirstName_;
    std::int64_t nextAttempt_ = 0;
};

// True when name is the name of a file in directory, or in one of alsoAvoid, ignoring case.
bool NameTaken(std::string_view name, const std::filesystem::path& directory,
               std::span<const std::filesystem::path> alsoAvoid = {});

// The first name of TimeStampedName(now, extension, 0, 1, ...) that no file in directory or
// in any of alsoAvoid has, ignoring case. Throws std::system_error (EEXIST) when every name
// is taken.
std::string FreeName(const text::CivilTime& now, std::string_view extension,
                     const std::filesystem::path& directory,
                     std::span<const std::filesystem::path> alsoAvoid = {});

// The temporaries files of CreateUnderFreeName (the door's queries) are staged in, in
// directory: ".salvia-query-<pid>-<random>.tmp", which no reader's pattern takes. A writer
// killed while it wrote one leaves it; the door's next start and tansy's next run remove it
// (platform::RemoveStaleTemporaries).
platform::Temporaries QueryTemporaries(const std::filesystem::path& directory);

// Creates a file holding bytes in directory, whole (a reader sees no file or all of it) and
// never over another, under the first free name for now and extension (see FreeName); a name
// taken between the look and the creation is passed over. The file is on the disk and in
// place when this returns. Returns the name.
std::string CreateUnderFreeName(const std::filesystem::path& directory, const text::CivilTime& now,
                                std::string_view extension, std::string_view bytes,
                                std::span<const std::filesystem::path> alsoAvoid = {});

// The door's query: writes query into directory under a free name (see above) and returns
// the name.
std::string WriteQueryFile(const std::filesystem::path& directory, const QueryFile& query,
                           const text::CivilTime& now);

}  // namespace formats
