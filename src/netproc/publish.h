#pragma once
// Files that another program picks up (the tosser its messages, the door its replies, the
// mailer the attached files) are never seen half-written: each is written whole under a
// temporary name in its own folder and then put in place under its final name by one
// rename that never replaces a file. A reader sees no file or the whole one.
//
// Durability is batched: the temporaries of a step are written and closed, then one sync
// per file system (syncfs) and one fsync per folder make them durable together, and only
// then does the run record the step and put the files in place. A file is never put in
// place before its bytes are on disk.
//
// Temporaries are named ".tansy-<pid>-<random>.tmp": no reader's pattern (*.msg, *.REP,
// *.SLV) takes them, and a later run knows them as its own.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tansy {

// True for a name this program gives its temporaries.
bool IsTemporaryName(std::string_view name);

// Writes bytes into a new temporary in folder, created exclusively (mode 0644 less the
// umask) and closed; returns its name. Throws std::system_error when it cannot, leaving no
// temporary behind.
std::string WriteTemporary(const std::filesystem::path& folder, std::string_view bytes);

// Puts the temporary in place as target without ever replacing a file: false, with nothing
// changed, when target's name is taken. A rename where the file system has the no-replace
// rename; elsewhere a hard link and the temporary's removal (a temporary found with a
// second link was put in place already, and is only removed). Throws std::system_error for
// other failures.
bool PublishNoReplace(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Makes every file written and renamed in folders durable: one syncfs per file system,
// then an fsync of each folder. Throws std::system_error when the disk reports a failure.
void SyncFolders(std::span<const std::filesystem::path> folders);

// What tells a file from a new one of the same name: a source that a copy has been made of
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

// Removes the temporaries of folder that no step still needs (those not in keep) and
// returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder,
                                   const std::set<std::string>& keep);

}  // namespace tansy
