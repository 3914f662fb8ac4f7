/*
 * Works out where the node sockets live and vets that folder before use. RunFolderFor picks the
 * path without touching the file system; MakeRunFolder creates the folder if needed and ends in
 * CheckRunFolder, so new and existing folders pass the same tests. A failed test leaves through
 * Refuse, which throws, so a normal return means that they all passed.
 */
#include "platform/posix/run_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform::posix {
namespace {

[[noreturn]] void Refuse(int error, const std::filesystem::path& folder, const std::string& why) {
    throw std::system_error(error, std::generic_category(),
                            "run folder " + folder.string() + " " + why);
}

std::string Octal(mode_t mode) {
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 040775 becomes 0775.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::filesystem::path DefaultRunFolder(const Environment& environment) {
    const std::optional<std::string> runtime = environment.Get("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty()) return std::filesystem::path(*runtime) / "salvia";
    return "/tmp/salvia-" + std::to_string(::geteuid());
}

std::filesystem::path RunFolderFor(const std::optional<std::string>& setting,
                                   const Environment& environment,
                                   const std::filesystem::path& base) {
    // An absolute setting replaces base: with base /srv, run gives /srv/run but /var/run gives
    // /var/run. An empty setting counts as none.
    if (setting && !setting->empty()) return base / *setting;
    return DefaultRunFolder(environment);
}

void CheckRunFolder(const std::filesystem::path& folder) {
    struct stat status {};
    // lstat, since stat would follow a link and the test for one could never match.
    if (::lstat(folder.c_str(), &status) < 0) Refuse(errno, folder, "cannot be read");
    if (S_ISLNK(status.st_mode))
        Refuse(ELOOP, folder, "is a symbolic link; name the folder itself");
    if (!S_ISDIR(status.st_mode)) Refuse(ENOTDIR, folder, "is not a directory");
    if (status.st_uid != ::geteuid()) {
        Refuse(EPERM, folder,
               "belongs to user " + std::to_string(status.st_uid) + ", not to this user (" +
                   std::to_string(::geteuid()) + "); remove it or choose another RUN_DIR");
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Refuse(EPERM, folder,
               "can be written by others (mode " + Octal(status.st_mode) + "); chmod 700 " +
                   folder.string());
    }
}

void MakeRunFolder(const std::filesystem::path& folder) {
    // When two doors start together, one mkdir gets EEXIST and simply goes on to the check.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        ::chmod(folder.c_str(), 0700);  // whatever the umask took away
    } else if (errno != EEXIST) {
        Refuse(errno, folder, "cannot be made");
    }
    CheckRunFolder(folder);
}

std::filesystem::path NodeSocketPath(const std::filesystem::path& folder, int node) {
    return folder / ("node" + std::to_string(node) + ".sock");
}

}  // namespace platform::posix
