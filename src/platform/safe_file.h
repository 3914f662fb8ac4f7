#pragma once
// Files rewritten whole, safely, and what a writer that was killed leaves behind.
//
// A SafeFile writes the new bytes to a temporary file beside its target (platform/
// temporary_file.h), named TARGET.tmp<pid>-<random>, and renames it over the target once it is
// complete and on the disk: after a crash at any moment the old or the new file is there,
// complete. The temporary holds what the target will hold (a drop file carries the caller's
// password), so it is created mode 0600 and only the file that replaces the target gets the
// target's mode, owner and group, after the rename. Its writer holds it locked for as long as
// it lives; RemoveStaleTemporaries with SafeFileTemporaries(target), run when a program
// starts, removes those that writers killed before them left behind.
// A target that is a symbolic link is followed to the file it leads to: that file is replaced
// and every link to it stays a link, so a drop file or database shared through links stays
// shared.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/temporary_file.h"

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
    const std::filesystem::path& TemporaryPath() const { return temporary_.Path(); }

  private:
    std::filesystem::path target_;
    TemporaryFile temporary_;
};

// Replaces target with bytes through a SafeFile.
void ReplaceFile(const std::filesystem::path& target, std::string_view bytes);

// Rewrites the existing file target leads to in place: bytes from its start, the file cut to
// their length, flushed. Room for what goes beyond the old length is taken before a byte
// changes, so that a full disk leaves the file as it was. Unlike a replacement, a crash while
// it writes can leave the file half old, half new: it is the way for a file whose folder this
// program may not write. Throws std::system_error.
void RewriteInPlace(const std::filesystem::path& target, std::string_view bytes);

// How ReplaceOrRewrite wrote its file.
enum class WriteWay { kReplaced, kInPlace };
struct Rewritten {
    WriteWay way = WriteWay::kReplaced;
    // kInPlace: why no temporary could be made beside the file (its code, and the failure's
    // words).
    std::error_code refused;
    std::string why;
};

// Replaces target with bytes (ReplaceFile); when its folder takes no temporary (the
// temporary's creation is refused: EACCES, EPERM, EROFS) but the file itself may be written,
// as a host's own node folder with the door's drop file in it, rewrites it in place
// (RewriteInPlace). When it cannot be rewritten either, throws the temporary's failure, with
// what kept the rewrite from working.
Rewritten ReplaceOrRewrite(const std::filesystem::path& target, std::string_view bytes);

// The temporaries SafeFiles of target make: in the folder of the file target leads to, named
// after that file. Throws std::system_error when target's links cannot be followed.
Temporaries SafeFileTemporaries(const std::filesystem::path& target);

}  // namespace platform
