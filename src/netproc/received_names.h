#pragma once
// The files that travel which this board has taken in (queries it answered, replies it moved
// into the door's directory), by name, size and a hash of their bytes, so that one that comes
// again is not taken twice. A tosser killed while it exports (after its packet is in the outbound,
// before the message is marked sent or removed) exports the message again on its next run, and the
// attached file travels a second time under its one name. Names are unique across the
// network (travel_names.h), and a file of a name, size and bytes taken before is that file
// again: it is deleted, and said. A file of a known name with other bytes is taken in.
//
// The list is tansy.got in the spool folder, one line per file, oldest first:
//
//   NAME SIZE HASH MINUTE   the name as it was sent (upper case, without the mailer's
//                           ".<n>" for a second file of a waiting name), its size in bytes,
//                           the FNV-1a hash of its bytes (16 hex digits), and the minute of
//                           this board's clock it was taken in (minutes since 1970-01-01)
//
// An entry is kept kKeepMinutes (two days): a copy sent again comes with the sender's next
// events, and a sender's name comes round only after kCounterCycle of its files. At most
// kMaxEntries are kept, the newest. The list is rewritten whole (temporary, fsync, rename)
// after the files it lists were taken in: a crash in between can let one copy through again,
// but never drops a file that was not taken. A list that cannot be read starts empty.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "netproc/run_context.h"
#include "text/civil_time.h"

namespace tansy {

inline constexpr const char* kReceivedName = "tansy.got";
inline constexpr std::int64_t kKeepMinutes = 2 * 24 * 60;
inline constexpr std::size_t kMaxEntries = 100'000;

// The name a received file was sent under: upper case, the mailer's ".<digits>" cut off.
std::string SentName(std::string_view arrivedName);

// A file's bytes as the list knows them: their size and hash.
struct FileBytes {
    std::uintmax_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileBytes&) const = default;
};
FileBytes BytesOf(std::string_view bytes);

class ReceivedNames {
  public:
    // Reads spool/tansy.got, dropping what is older than kKeepMinutes before now.
    ReceivedNames(const std::filesystem::path& spool, const text::CivilTime& now);

    // True when a file that arrived as arrivedName with bytes was taken in before.
    bool Seen(std::string_view arrivedName, const FileBytes& bytes) const;

    // Notes a file that arrived and is not known: Seen knows it from now on, in this run.
    void Arrived(std::string_view arrivedName, const FileBytes& bytes);

    // The file that arrived as arrivedName (see Arrived) was taken in now: Save lists it.
    void Taken(std::string_view arrivedName);

    // Rewrites the list when something was added. Throws std::system_error.
    void Save();

  private:
    struct Entry {
        std::string name;
        FileBytes bytes;
        std::int64_t minute = 0;
    };
    std::filesystem::path path_;
    std::int64_t minute_;
    std::deque<Entry> entries_;
    // Arrived in this run, by the name it arrived under; not taken in (yet).
    std::vector<std::pair<std::string, Entry>> arrived_;
    bool unsaved_ = false;
};

// For a file that arrived at path as arrivedName: when one of its name and bytes was taken in
// before, or arrived before in this run, deletes it, says so on the console and returns true;
// else notes it as arrived in run.received and returns false (the caller takes it in, and
// tells run.received with Taken). A file that cannot be read, or is larger than any file that
// travels, is never taken for a copy.
bool DropIfTakenBefore(RunContext& run, const std::filesystem::path& path,
                       std::string_view arrivedName);

}  // namespace tansy
