#pragma once
// The run folder, where each door publishes its console as the socket node<N>.sock for
// salvia-console: by default $XDG_RUNTIME_DIR/salvia, or /tmp/salvia-<uid> without it.
//
// A door makes the folder, mode 0700, when it is missing (its parent must be there). Door and
// viewer alike refuse a folder that is not a directory (a symbolic link included), that
// another user owns, or that group or others can write to: whoever can write there could put
// a socket of their own in a door's place, or take a door's away.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace platform::posix {

std::filesystem::path DefaultRunFolder(const Environment& environment);

// The folder a RUN_DIR setting names (a relative one starts in base), or the default one.
std::filesystem::path RunFolderFor(const std::optional<std::string>& setting,
                                   const Environment& environment,
                                   const std::filesystem::path& base);

// Makes the folder when it is missing, then checks it. Throws std::system_error saying what
// is wrong and how to mend it.
void MakeRunFolder(const std::filesystem::path& folder);

// Checks a folder that is there already. Throws std::system_error as MakeRunFolder does.
void CheckRunFolder(const std::filesystem::path& folder);

// The socket of node's console in folder.
std::filesystem::path NodeSocketPath(const std::filesystem::path& folder, int node);

}  // namespace platform::posix
