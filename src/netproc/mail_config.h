#pragma once
// MAIL.CFG, the network configuration in the door's directory: one value per line.
//
//   line  value
//      1  not used
//    2-5  this board's zone, net, node and point
//      6  the door's directory: where arrived replies go
//      7  the netmail directory, where the stored messages (N.msg) are
//      8  the inbound directory, where the mailer leaves received files
//      9  optional: the spool folder for the files the messages attach (default tansy.out
//         under the door's directory)
//     10  optional: the most replies one query gets, the first matches in record order
//         (default 25; 0 for every match)
//     11  optional: the most replies one board gets in one run (default 250; 0 for no
//         limit); its queries beyond that wait in the inbound for the next run
//
// Lines 9 to 11 may be missing or empty, each giving its default.
// A value is read the way BASIC's INPUT # reads an item: leading blanks are skipped, a
// comma ends it as the line end does (the rest of the line is not read), and it may stand
// in double quotes, inside which commas are kept. A number (lines 2 to 5) is the value's
// leading decimal number, blanks before it skipped; what follows it on the line ("2 ; our
// zone") is not read, and the run says so. The door copies the same numbers into its query
// files. A limit (lines 10 and 11) is read the same way, but a value with no number is an
// error rather than 0, which would lift the limit.

#include <array>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "netproc/address.h"

namespace tansy {

inline constexpr int kDefaultRepliesPerQuery = 25;
inline constexpr int kDefaultRepliesPerBoard = 250;

struct MailConfig {
    std::array<std::string, 4> addressText;            // the numbers of lines 2-5, in decimal
    Address origin;                                    // the same as numbers
    std::string doorDirectory;                         // line 6
    std::string netmailDirectory;                      // line 7
    std::string inboundDirectory;                      // line 8
    std::string spoolDirectory;                        // line 9, empty when there is none
    int maxRepliesPerQuery = kDefaultRepliesPerQuery;  // line 10; 0: every match
    int maxRepliesPerBoard = kDefaultRepliesPerBoard;  // line 11; 0: no limit
    std::vector<std::string> warnings;  // what of the file was not read, for the sysop
};

// The value of one line.
std::string ConfigValue(std::string_view line);

// MAIL.CFG holds eleven short lines: a larger file is refused unread.
inline constexpr std::size_t kMaxMailConfigBytes = 64 * 1024;

// Reads the configuration from in; source names it in errors and warnings. Throws RunError
// when fewer than eight lines are there, a part of the address is no number in its range
// (zone and net 1..32767, node and point 0..32767) or a limit is none in 0..32767.
MailConfig ParseMailConfig(std::istream& in, std::string_view source);

// Reads the configuration file: a regular file of at most kMaxMailConfigBytes, read without
// blocking. Throws std::system_error when it is none or cannot be read.
MailConfig ReadMailConfig(const std::filesystem::path& path);

}  // namespace tansy
