// tansy, the network processor: run by the sysop's mail event in the door's directory.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "netproc/console.h"
#include "netproc/run.h"
#include "platform/posix/syslog_log.h"
#include "platform/posix/system_clock.h"
#include "salvia_version.h"

namespace {

// A raw string, printed exactly as it stands: to standard output for --help, to standard error for
// an unknown argument.
constexpr std::string_view kUsage = R"(Usage: tansy [--help | --version]

The network processor of the Salvia door. The sysop's mail event runs it, without
arguments, in the door's directory (where MAIL.CFG, node.dat and salvia.dat are):

  cd /home/bbs/salvia && tansy >> tansy.log

One run moves the replies that arrived into the door's directory, sends the door's query
files (*.SLV) to every board of node.dat as FidoNet file-attach netmail (N.msg), answers
the queries that arrived from the boards of node.dat (and no others) out of salvia.dat,
and ends with "DONE! No Errors Detected" and exit status 0. A problem ends it with a
message on standard error and exit status 1; a run cut short is finished by the next one.

  --help     this text
  --version  the version

See tansy(1).
)";

}  // namespace

// Exit status 2 means a refused command line and 1 an unusable current directory; otherwise the
// status is what RunTansy returns.
int main(int argc, char** argv) {
    // Only a lone option counts: with a second argument, even --help falls through to the refusal
    // below.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "tansy " << kSalviaVersion << '\n';
        return 0;
    }
    if (argc > 1) {
        // Nothing is touched for a command line tansy does not know.
        std::cerr << "tansy: unknown argument " << argv[1] << "\n\n" << kUsage;
        return 2;
    }
    // Created after the options are handled, so --help and --version never reach the machine's
    // log.
    platform::posix::SyslogLog systemLog("tansy");
    std::error_code error;
    // The overload with an error code does not throw for a directory that cannot be found, so the
    // failure can be reported on standard error and in the machine's log.
    const std::filesystem::path work = std::filesystem::current_path(error);
    if (error) {
        const std::string what = "cannot find the current directory: " + error.message();
        std::cerr << "tansy: " << what << '\n';
        systemLog.Failure(what);
        return 1;
    }
    platform::posix::SystemClock clock;
    // With output redirected, as in the usage text's ">> tansy.log", isatty gives 0 and the plain
    // mode keeps the log free of screen codes.
    tansy::StreamConsole console(std::cout, ::isatty(STDOUT_FILENO) ? tansy::ConsoleMode::kAnsi
                                                                    : tansy::ConsoleMode::kPlain);
    return tansy::RunTansy(work, clock, console, std::cerr, &systemLog);
}
