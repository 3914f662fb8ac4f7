#pragma once
// How tansy hands files on: every file another program picks up (the tosser its messages,
// the door its replies, the mailer the attached files) is written whole under a temporary
// name in its own folder and put in place by a rename that never replaces a file
// (platform::WriteTemporary, platform::PlaceNoReplace). Durability is batched: the
// temporaries of a step are written, then one sync per file system and folder
// (platform::SyncFolders) makes them durable together, and only then does the run record
// the step and put the files in place. A file is never put in place before its bytes are on
// disk.
//
// tansy's temporaries are named ".tansy-<pid>-<random>.tmp": no reader's pattern (*.msg,
// *.REP, *.SLV) takes them, and a later run knows them as its own (TemporariesIn, and
// platform::RemoveStaleTemporaries to remove them).

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/temporary_file.h"

namespace tansy {

// tansy's temporaries in folder.
platform::Temporaries TemporariesIn(const std::filesystem::path& folder);

// Writes bytes into a new temporary of tansy's in folder and returns its name. Throws
// std::system_error, leaving no temporary behind.
std::string WriteTemporary(const std::filesystem::path& folder, std::string_view bytes);

// What tells a file from a new one of the same name: a source that a job removes at its end
// is removed only while it is still the same file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path (a link itself, not its target); nothing when it
// does not exist. Throws std::system_error for other failures.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// True when both folders lie on one file system, so that a rename moves between them.
bool SameFileSystem(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tansy
