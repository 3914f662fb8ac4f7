#include "platform/posix/run_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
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

// A board's name in its folder's name: safe characters only, and short, since a socket's whole
// path must fit in 107 bytes.
constexpr std::size_t kBoardNameMax = 24;
constexpr std::size_t kHashDigits = 8;

bool SafeInName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// FNV-1a: the same path gives the same folder on every run and every version.
std::uint64_t PathHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The whole path of a door directory, links resolved, so that every way of naming one board
// leads to its one folder.
std::filesystem::path WholePath(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::path whole = std::filesystem::weakly_canonical(directory, error);
    if (error) whole = std::filesystem::absolute(directory, error).lexically_normal();
    return whole;
}

// A whole number of digits only, or nothing.
std::optional<long> Digits(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text[0] == '-')
        return std::nullopt;
    return number;
}

}  // namespace

std::string BoardFolderName(const std::filesystem::path& doorDirectory) {
    const std::filesystem::path whole = WholePath(doorDirectory);
    std::string name = whole.filename().string();
    if (name.size() > kBoardNameMax) name.resize(kBoardNameMax);
    for (char& c : name) {
        if (!SafeInName(c)) c = '_';
    }
    if (name.empty()) name = "board";
    if (name[0] == '.' || name[0] == '-') name[0] = '_';
    char hash[kHashDigits + 1];
    std::snprintf(hash, sizeof hash, "%08x",
                  static_cast<unsigned>(PathHash(whole.native()) & 0xFFFFFFFFu));
    return name + "-" + hash;
}

std::string BoardName(std::string_view folderName) {
    const std::size_t dash = folderName.rfind('-');
    if (dash == std::string_view::npos || dash == 0 ||
        folderName.size() - dash - 1 != kHashDigits) {
        return std::string(folderName);
    }
    for (const char c : folderName.substr(dash + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::string(folderName);
    }
    return std::string(folderName.substr(0, dash));
}

std::filesystem::path DefaultRunFolder(const Environment& environment) {
    const std::optional<std::string> runtime = environment.Get("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty()) return std::filesystem::path(*runtime) / "salvia";
    return "/tmp/salvia-" + std::to_string(::geteuid());
}

RunFolder RunFolderFor(const std::optional<std::string>& setting, const Environment& environment,
                       const std::filesystem::path& base,
                       const std::filesystem::path& doorDirectory) {
    if (setting && !setting->empty()) return {base / *setting, {}};
    const std::filesystem::path within = DefaultRunFolder(environment);
    return {within / BoardFolderName(doorDirectory), within};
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

void MakeRunFolder(const RunFolder& folder) {
    if (!folder.within.empty()) MakeRunFolder(folder.within);
    MakeRunFolder(folder.path);
}

std::filesystem::path NodeSocketPath(const std::filesystem::path& folder, int node) {
    return folder / ("node" + std::to_string(node) + ".sock");
}

std::filesystem::path TakenOverSocketPath(const std::filesystem::path& folder, int node,
                                          pid_t pid) {
    return folder / ("node" + std::to_string(node) + "-" + std::to_string(pid) + ".sock");
}

std::optional<SocketName> ParseSocketName(std::string_view fileName) {
    constexpr std::string_view kPrefix = "node";
    constexpr std::string_view kSuffix = ".sock";
    if (!fileName.starts_with(kPrefix) || !fileName.ends_with(kSuffix)) return std::nullopt;
    std::string_view middle =
        fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
    SocketName name;
    if (const std::size_t dash = middle.find('-'); dash != std::string_view::npos) {
        const auto pid = Digits(middle.substr(dash + 1));
        if (!pid || *pid <= 0) return std::nullopt;
        name.pid = static_cast<pid_t>(*pid);
        middle = middle.substr(0, dash);
    }
    const auto node = Digits(middle);
    if (!node) return std::nullopt;
    name.node = static_cast<int>(*node);
    return name;
}

}  // namespace platform::posix
