/*
 * Turns the directory settings of MAIL.CFG into normalized paths and reports what is wrong with
 * them in words a sysop can act on. ResolveFolders fills a Folders, CheckFolders tests its entries
 * without changing the disk, and PrepareSpool is the one step that creates anything. CheckFolders
 * accepts a missing spool folder if its parent is writable, so PrepareSpool must still run before
 * files go there.
 */
#include "netproc/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "netproc/netmail.h"
#include "netproc/run_error.h"
#include "platform/files.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

// An 8.3 name: eight characters, the dot, three.
constexpr std::size_t kLongestFileName = 12;

fs::path Resolve(const fs::path& base, const std::string& value) {
    // Normalizing works on the text alone, so "/a/link/../b" becomes "/a/b" even where link points
    // elsewhere. The root "/" has no relative part and stays as it is.
    fs::path path = platform::FindPath(base, value).lexically_normal();
    // "/door/" names the folder "/door".
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// Why folder cannot be used, or nothing when it can; mayBeMade allows one that is missing
// while its parent can take it.
std::optional<std::string> FolderFault(const fs::path& folder, bool mayBeMade) {
    // stat follows links, so a link to a usable folder passes, while a dangling one gives ENOENT
    // like a missing folder.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT && mayBeMade) {
            const fs::path parent = folder.parent_path();
            // Adding an entry to a directory takes both write and search permission on it.
            if (::access(parent.c_str(), W_OK | X_OK) == 0) return std::nullopt;
            return "does not exist, and " + parent.string() + " cannot take it";
        }
        return errno == ENOENT ? "does not exist" : std::string(std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) return "is no folder";
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
        return "cannot be written by this user";
    }
    return std::nullopt;
}

// What the sysop does about a fault, before the alternative of naming another folder.
std::string FolderRemedy(const std::string& fault) {
    // Faults are recognized by their wording, so the texts here and in FolderFault must change
    // together. The prefix test covers both forms of "does not exist", with and without the
    // parent's part.
    if (fault.starts_with("does not exist")) return "create it, or ";
    if (fault == "cannot be written by this user") {
        return "give it to the user that runs tansy, or ";
    }
    return "";
}

}  // namespace

std::optional<std::string> CheckFolders(const Folders& folders) {
    struct Use {
        const fs::path& folder;
        const char* what;
        int line;
        bool mayBeMade;
        const char* remedy;  // how the sysop names the right folder instead
    };
    const Use uses[] = {
        {folders.door, "the door's directory", 6, false, "name the door's directory in line 6"},
        {folders.netmail, "the netmail folder", 7, false,
         "name the folder the tosser takes netmail from in line 7"},
        {folders.inbound, "the inbound folder", 8, false,
         "name the mailer's secure inbound in line 8"},
        {folders.spool, "the spool folder", 9, true,
         "name another in line 9 (empty: tansy.out in the door's directory)"}};
    std::optional<std::string> missingNetmail;
    // The loop goes on after a missing netmail folder, so a fault in the inbound or spool folder
    // still throws and takes precedence over the returned message.
    for (const Use& use : uses) {
        const auto fault = FolderFault(use.folder, use.mayBeMade);
        if (!fault) continue;
        std::error_code error;
        // Unlike stat, this does not follow links: a dangling link is not missing, so for the
        // netmail folder it throws.
        const bool missing =
            fs::symlink_status(use.folder, error).type() == fs::file_type::not_found;
        const std::string message = std::string(use.what) + " " + use.folder.string() + " (line " +
                                    std::to_string(use.line) + " of MAIL.CFG) " + *fault + "; " +
                                    FolderRemedy(*fault) + use.remedy + " of MAIL.CFG";
        // Comparing addresses picks out the netmail entry itself, even when another setting names
        // the same path; this works because Use holds references into folders.
        if (&use.folder == &folders.netmail && missing) {
            missingNetmail = message;
            continue;
        }
        throw RunError(message);
    }
    return missingNetmail;
}

Folders ResolveFolders(const MailConfig& config, const fs::path& work) {
    Folders folders;
    folders.work = work;
    folders.door = Resolve(work, config.doorDirectory);
    folders.netmail = Resolve(work, config.netmailDirectory);
    folders.inbound = Resolve(work, config.inboundDirectory);
    folders.spool = Resolve(
        folders.door, config.spoolDirectory.empty() ? kDefaultSpoolName : config.spoolDirectory);
    return folders;
}

void PrepareSpool(const fs::path& spool) {
    const std::string path = spool.string();
    // The whole path counts, so a blank in a parent's name is refused too.
    if (path.find_first_of(" ,") != std::string::npos) {
        throw RunError("the spool folder " + path +
                       " holds a blank or a comma, which would split the path in a message's "
                       "subject; name another with line 9 of MAIL.CFG");
    }
    // With a limit of 71, a 58-byte folder just fits (58 + 1 + 12 = 71) and one of 59 is refused.
    if (path.size() + 1 + kLongestFileName > kMaxSubjectLength) {
        throw RunError("the spool folder " + path + " is " + std::to_string(path.size()) +
                       " bytes long; a message's subject holds at most " +
                       std::to_string(kMaxSubjectLength) + " bytes of path, so the folder may " +
                       "have at most " + std::to_string(kMaxSubjectLength - 1 - kLongestFileName) +
                       "; name a shorter one with line 9 of MAIL.CFG");
    }
    // An existing folder is normal on later runs. Only the last level is created, so the parent
    // must exist.
    if (::mkdir(spool.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot create the spool folder " + path);
    }
    // EEXIST is also what mkdir gives when a plain file has the name, so the type is checked
    // afterwards.
    struct stat st {};
    if (::stat(spool.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw std::system_error(ENOTDIR, std::generic_category(),
                                "cannot use the spool folder " + path);
    }
}

}  // namespace tansy
