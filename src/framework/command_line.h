#pragma once
// The door's command line: the configuration file's path, then flags, each a whole word in
// any case:
//   LOCAL    a local session: no drop file, no port; the sysop is the caller
//   /FD      drive the line through the BBS's own driver (the handed-over descriptor)
//   /nn      interrupt line: the two characters after the first "/" (so /FD gives 0)
//   %IRQ%    with a "/" or "*" word: take the interrupt line from the IRQ variable
// Flags are looked for only after the path, so /usr/local/bbs/salvia.cfg is a path, never a
// LOCAL flag. A lone LOCAL with no path is the flag too: a local session needs no
// configuration file.
//
// A word NAME=VALUE after the path (a name of letters, digits and "_") is a setting, exactly as
// a line of the configuration file from line 7 on, and overrides the file's; it keeps its case
// and is no flag. Words are split at blanks, so a value cannot hold one.

#include <string>
#include <string_view>
#include <vector>

namespace portico {

struct CommandLine {
    std::string tail;                // the whole command tail, leading blanks skipped, upper-cased
    std::string configPath;          // the first word as given (case kept: POSIX names have case)
    std::vector<std::string> flags;  // the words after it but the settings, upper-cased
    std::vector<std::string> settings;  // NAME=VALUE words after it, in order, as given
    bool local = false;
    bool fossil = false;
    bool irqFromEnvironment = false;  // %IRQ% together with a "/" or "*" word
    std::string irqText;              // the characters the interrupt line is read from
};

// Splits the command tail (the program's arguments joined by blanks).
CommandLine ParseCommandLine(std::string_view commandTail);

}  // namespace portico
