#pragma once
// Files rewritten whole, safely, and what a writer that was killed leaves behind.
//
// A SafeFile writes the new bytes to a temporary file beside its target, named
// TARGET.tmpNNNNNN (six digits), and renames it over the target once it is complete and on
// the disk: after a crash at any moment the old or the new file is there, complete. The
// temporary holds what the target will hold (a drop file carries the caller's password), so:
//   - it is created mode 0600 and only the file that replaces the target gets the target's
//     mode, owner and group, after the rename;
//   - its writer holds an flock on it for as long as it lives, so that a clean-up can tell a
//     temporary still being written (locked) from one whose writer died (not locked);
//   - RemoveStaleTemporaries, run when a program starts, removes those of a target that are
//     older than the program's start and not locked.
// A target that is a symbolic link is followed to the file it leads to: that file is replaced
// and every link to it stays a link, so a drop file or database shared through links stays
// shared.

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace platform {

// The file path leads to once its symbolic links are followed, link after link; a link to a
// name that does not exist yet leads to that name. Only the last component is followed (the
// directories on the way stay as they are named). Throws std::system_error (ELOOP) for a
// loop, and for other failures to read a link.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

class SafeFile {
  public:
    // Creates the temporary file beside the file target leads to. Throws std::system_error
    // when it cannot.
    explicit SafeFile(const std::filesystem::path& target);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    void Write(std::string_view bytes);
    // Flushes the temporary file to the disk, renames it over the target and gives it the mode,
    // owner and group of the file it replaced (a new target gets 0666 less the umask, as a
    // file created the ordinary way would). Throws std::system_error; the target is then
    // untouched.
    void Commit();

    // The file replaced: the target with its links followed.
    const std::filesystem::path& TargetPath() const { return target_; }
    const std::filesystem::path& TemporaryPath() const { return temporary_; }

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    Descriptor fd_;
    bool committed_ = false;
};

// Replaces target with bytes through a SafeFile.
void ReplaceFile(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporaries that SafeFiles of target (its links followed) left behind: files
// named as SafeFile names them, last changed before startedAt, and not locked by a writer that
// is still at work. Anything else of that directory is left alone, and so is a temporary that
// cannot be looked at. Returns the paths removed. Never throws for what it finds: a clean-up
// must never keep a program from starting.
std::vector<std::filesystem::path> RemoveStaleTemporaries(
    const std::filesystem::path& target, std::filesystem::file_time_type startedAt);

}  // namespace platform
