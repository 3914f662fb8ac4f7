#pragma once
// The folders of a run, as absolute paths: the tosser reads a message's subject as the
// attached file's absolute path, so every path a message names is made absolute here.

#include <filesystem>
#include <optional>
#include <string>

#include "netproc/mail_config.h"

namespace tansy {

struct Folders {
    std::filesystem::path work;     // the current directory: MAIL.CFG, node.dat, salvia.dat
                                    // and the door's outgoing queries
    std::filesystem::path door;     // MAIL.CFG line 6: where arrived replies go
    std::filesystem::path netmail;  // line 7
    std::filesystem::path inbound;  // line 8
    std::filesystem::path spool;    // line 9, default tansy.out under the door's directory:
                                    // the files that messages attach, until they are sent
};

// The spool folder's name under the door's directory when MAIL.CFG has no line 9.
inline constexpr const char* kDefaultSpoolName = "tansy.out";

// Resolves the configuration's directories against work (absolute): names found ignoring
// case, DOS backslashes read as slashes, relative ones taken from work (the spool folder
// from the door's directory).
Folders ResolveFolders(const MailConfig& config, const std::filesystem::path& work);

// Checks, before anything is moved, that the folders of lines 6 to 8 exist, are folders and
// may be written by this user, and that the spool folder is one or can be made. Throws
// RunError naming the folder, its line of MAIL.CFG and what is wrong with it. A netmail
// folder that does not exist is the one fault not thrown: the replies that arrived need no
// netmail, so the run moves them first. It is returned instead, as the error the run ends
// with before anything that needs the folder.
std::optional<std::string> CheckFolders(const Folders& folders);

// Creates the spool folder when it is missing and checks that the path of every file it
// will hold fits a message's subject: at most 71 bytes for the folder, a slash and an 8.3
// name, with no blank and no comma (the tosser would split the path there). Throws RunError
// when it does not, std::system_error when the folder cannot be made.
void PrepareSpool(const std::filesystem::path& spool);

}  // namespace tansy
