#pragma once
// The run folders, where each door publishes its console for salvia-console. Every board has
// its own: a folder named from its door directory, <name>-<hash>, inside the user's folder
// $XDG_RUNTIME_DIR/salvia (or /tmp/salvia-<uid> without it), so that two boards, a demo and a
// test run of one user never meet. The name is the door directory's own name, cut to a few
// safe characters; the hash is of its whole path, so two boards whose directories share a name
// keep apart. A RUN_DIR setting names the board's folder itself instead.
//
// In a board's folder node N's door publishes node<N>.sock. When a newer door comes for node N
// while an older one still answers there (a host that forgot its door gave the node to the
// next caller), the newer door takes the name over and the older one goes on under a name of
// its own, node<N>-<pid>.sock, <pid> being its process.
//
// A door makes the folders, mode 0700, when they are missing (the user's folder's parent must
// be there, as must a RUN_DIR folder's). Door and viewer alike refuse a folder that is not a
// directory (a symbolic link included), that another user owns, or that group or others can
// write to: whoever can write there could put a socket of their own in a door's place, or take
// a door's away.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace platform::posix {

// The user's folder of every board's run folder.
std::filesystem::path DefaultRunFolder(const Environment& environment);

// The name of the run folder of the board whose door directory this is: <name>-<hash>.
std::string BoardFolderName(const std::filesystem::path& doorDirectory);

// The name a board's folder shows the sysop: its name without the hash.
std::string BoardName(std::string_view folderName);

// Where a board's doors publish, and the user's folder made before it, if any.
struct RunFolder {
    std::filesystem::path path;
    std::filesystem::path within;  // empty for a folder RUN_DIR names
};

// The folder a RUN_DIR setting names (a relative one starts in base), or the board's own
// folder in the default one.
RunFolder RunFolderFor(const std::optional<std::string>& setting, const Environment& environment,
                       const std::filesystem::path& base,
                       const std::filesystem::path& doorDirectory);

// Makes the folder (and the folder it is within) when missing, then checks it. Throws
// std::system_error saying what is wrong and how to mend it.
void MakeRunFolder(const RunFolder& folder);
void MakeRunFolder(const std::filesystem::path& folder);

// Checks a folder that is there already. Throws std::system_error as MakeRunFolder does.
void CheckRunFolder(const std::filesystem::path& folder);

// The socket of node's console in folder.
std::filesystem::path NodeSocketPath(const std::filesystem::path& folder, int node);

// The socket of node's door of process pid after a newer door took node's name over.
std::filesystem::path TakenOverSocketPath(const std::filesystem::path& folder, int node, pid_t pid);

// What a socket's file name says: the node and, for a door a newer one took over from, its
// process (0 for the node's own socket).
struct SocketName {
    int node = 0;
    pid_t pid = 0;
    friend bool operator==(const SocketName&, const SocketName&) = default;
};
std::optional<SocketName> ParseSocketName(std::string_view fileName);

}  // namespace platform::posix
