#pragma once
// Temporary files: how every file is staged before it takes its name, and what a writer that
// was killed leaves behind.
//
// A temporary lies in the folder of the file it will become (so that a rename puts it in
// place) and is named PREFIX<pid>-<eight hex digits>SUFFIX, the prefix and suffix telling one
// kind of temporary from another (Temporaries): a drop file's "DOOR.SYS.tmp", tansy's
// ".tansy-" and ".tmp". It is created exclusively, never through a link, and its writer holds
// an flock on it for as long as it keeps it open, so that a clean-up can tell a temporary
// still being written (locked) from one whose writer died or let it go (not locked).
// RemoveStaleTemporaries, run when a program starts, removes the temporaries of a kind that
// are older than the program's start and not locked.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace platform {

// One kind of temporary: where it lies, and the prefix and suffix of its names.
struct Temporaries {
    std::filesystem::path folder;
    std::string prefix;
    std::string suffix;
};

// True when name is that of a temporary of kind: its prefix, digits, "-", eight hex digits and
// its suffix.
bool IsTemporaryName(std::string_view name, const Temporaries& kind);

class TemporaryFile {
  public:
    // Creates a new temporary of kind with mode (less the umask), locked. Throws
    // std::system_error when it cannot.
    TemporaryFile(const Temporaries& kind, mode_t mode);
    // Removes the file unless it was kept, still locked so that no clean-up takes it meanwhile.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Throws std::system_error ("cannot write PATH").
    void Write(std::string_view bytes);
    // Puts what was written on the disk. Throws std::system_error ("cannot flush PATH").
    void Flush();
    // Closes the file, which gives up its lock. Throws std::system_error: the file system may
    // report a failed write only there.
    void Close();
    // The file is no longer this object's to remove: it was put in place, or a later step
    // puts it there.
    void Keep() { kept_ = true; }

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
    Descriptor fd_;
    bool kept_ = false;
};

// Removes the temporaries of kind that were last changed before startedAt and that no writer
// holds locked: anything else of the folder is left alone, and so is a temporary that cannot
// be looked at or is no regular file. Returns the paths removed. Never throws for what it
// finds: a clean-up must never keep a program from starting.
std::vector<std::filesystem::path> RemoveStaleTemporaries(
    const Temporaries& kind, std::filesystem::file_time_type startedAt);

}  // namespace platform
