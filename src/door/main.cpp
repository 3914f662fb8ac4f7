// salvia: the door's main(). It wires the real machine together (signals first; then
// start-up, read once, which names the caller's line; then the sysop's side: the terminal
// beside the door, if any, and the console server viewers attach to; then the caller's line and
// the clock) and runs one session; everything else lives in the libraries.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "door/salvia.h"
#include "framework/start_up.h"
#include "platform/environment.h"
#include "platform/local_console.h"
#include "platform/posix/caller_notice.h"
#include "platform/posix/console_server.h"
#include "platform/posix/local_terminal.h"
#include "platform/posix/merged_keyboard.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/run_folder.h"
#include "platform/posix/signal_guard.h"
#include "platform/posix/syslog_log.h"
#include "platform/posix/system_clock.h"

namespace {

constexpr std::string_view kUsage =
    R"(Usage: salvia CONFIG [LOCAL] [/FD] [/N] [%IRQ%] [NAME=VALUE ...]
       salvia --help | --version

Runs the Salvia medical door for one caller. The BBS writes the caller's drop
file and starts the door in the door's directory (or names it with DOOR_DIR=),
which holds its screens and salvia.dat.

  CONFIG      the door's configuration file: the drop file's path, the BBS's
              name, the sysop's first and last name; from line 7 on settings
  LOCAL       a session for the sysop at this terminal: no drop file, no line
  /FD         the caller is on the descriptor the BBS handed over (FOSSIL_FD=,
              default 0: standard input and output)
  /N          the UART's interrupt line on DOS; not needed on Linux
  NAME=VALUE  a setting over the file's: DROPFILE=/bbs/node1/door32.sys NODE=1

salvia-dropfile CONFIG checks a configuration before the first caller comes.
Failures are shown on the console, appended to PORTICO.ERR and to the system
log (journalctl -t salvia) and end the door with exit status 1. salvia-console attaches to a running door's console from
any terminal.
)";

// The program's arguments as a DOS command tail: joined by blanks.
std::string CommandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

// How a visit ended: the exit code and, after an error report, what failed.
struct VisitEnd {
    int exitCode = 0;
    std::string failure;
};

// One visit: the sysop's terminal is taken for it and given back when it ends, whatever
// way it ends. stdio says whether standard input and output are the caller's line: the
// terminals are chosen by it.
VisitEnd RunDoor(platform::posix::SignalGuard& signals, portico::StartUp startUp,
                 platform::posix::StdioUse stdio, const platform::Environment& environment,
                 const std::filesystem::path& directory, platform::SystemLog& systemLog) {
    const bool local = startUp.loaded.commandLine.local;
    const portico::DoorSettings settings = startUp.SettingsInForce();

    platform::posix::LocalTerminal terminal;
    // A CONSOLE device that cannot be used never stops a caller: the visit runs without it.
    std::string consoleFailure;
    try {
        terminal = platform::posix::MakeLocalTerminal(settings.console, stdio);
    } catch (const std::exception& error) {
        consoleFailure = error.what();
        terminal = platform::posix::NoTerminal();
    }
    // The sysop is the caller of a LOCAL session: without a terminal nobody would see it wait.
    if (local && !terminal.view) {
        return {portico::kExitFailure,
                "a LOCAL session needs a terminal: " +
                    (consoleFailure.empty()
                         ? std::string("standard input and output are none (or TERM names none "
                                       "the machine knows)")
                         : consoleFailure) +
                    "; start it from a terminal, or name one with CONSOLE="};
    }

    // The console: the model, drawn on the terminal beside the door and sent to every viewer,
    // in the board's own run folder.
    platform::posix::ConsoleServer server(platform::posix::RunFolderFor(
        settings.runDir, environment, directory, startUp.doorDirectory));
    platform::LocalConsole console;
    if (terminal.view) console.AddView(*terminal.view);
    console.AddView(server);
    // The kernel's SIGHUP for the door's terminal is the end of a LOCAL session's sysop, and
    // of a caller's line, unless that terminal is the sysop's console: a console that goes
    // away never stops a caller. A SIGHUP that a process sends, like SIGTERM and SIGINT, asks
    // the door to end the visit wherever the caller is (the signals are the door's stops).
    platform::posix::MergedKeyboard keys({terminal.keyboard.get(), &server},
                                         local ? &signals : nullptr);
    std::optional<platform::posix::PosixSerialPort> port;
    if (terminal.ownTerminal && !local) {
        port.emplace();
    } else {
        port.emplace(signals);
    }

    platform::posix::SystemClock clock;
    // DOOR_DIR moves the door's own files; the command line's paths still start here.
    const std::filesystem::path doorDirectory = startUp.doorDirectory;
    salvia::Salvia door({clock, *port, console, keys, *terminal.shell, environment, doorDirectory,
                         directory, &signals, &systemLog});
    VisitEnd end;
    end.exitCode = portico::RunSession(door.Door(), [&] {
        if (!consoleFailure.empty()) door.Door().ConsoleLost(consoleFailure);
        door.Run(std::move(startUp));
    });
    end.failure = door.Door().FailureDetail();
    return end;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (first == "--version") {
        std::cout << "salvia " << salvia::kProgramVersion << '\n';
        return 0;
    }

    // The options are the two above; every other word is the door's (a path, LOCAL, /FD, a
    // setting), and none of those starts with "--".
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--")) {
            std::cerr << "salvia: unknown option " << argv[i] << "\n\n" << kUsage;
            return portico::kExitUsage;
        }
    }

    platform::posix::SignalGuard signals;
    platform::posix::SyslogLog systemLog("salvia");
    const std::string tail = CommandTail(argc, argv);
    const std::filesystem::path directory = std::filesystem::current_path();
    platform::ProcessEnvironment environment;
    // Start-up runs once, before anything is drawn: the caller's line it names decides which of
    // the door's terminals the sysop may have, and whether standard error may speak. A start
    // that stopped before it could name the line takes standard input and output to be it,
    // where hosts put callers today.
    portico::StartUp startUp =
        portico::LoadStartUp({tail, environment, directory}, platform::posix::SystemClock().Now());
    // A command line without a configuration file names no caller at all: the sysop is trying
    // the program, and its terminal shows the notice and the usage (no path, nothing of theirs).
    const bool local = startUp.loaded.commandLine.local;
    const bool noConfiguration = startUp.loaded.commandLine.configPath.empty();
    const platform::PortRequest caller = portico::KnowsCallersLine(startUp) || noConfiguration
                                             ? portico::CallersLine(startUp)
                                             : platform::PortRequest{.fossil = true};
    const bool failedStart = startUp.error.has_value() && !noConfiguration;
    const bool stderrIsCallersLine = platform::posix::IsCallersLine(2, caller, local);
    const platform::posix::StdioUse stdio = platform::posix::StdioUseFor(caller, local);
    const VisitEnd end =
        RunDoor(signals, std::move(startUp), stdio, environment, directory, systemLog);
    // The caller of a start that failed is told it in one plain line and goes back to the BBS.
    if (failedStart) platform::posix::TellCaller(caller, portico::kNotAvailableNotice);
    // Written once the console's screen has been left, so that it stays on the terminal; and
    // never to the caller, who must not read the sysop's paths.
    if (!end.failure.empty() && !stderrIsCallersLine) {
        std::cerr << "salvia: " << end.failure << '\n';
    }
    if (noConfiguration && !local) std::cerr << kUsage;
    return end.exitCode;
}
