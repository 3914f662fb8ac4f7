// salvia: the door's main(). It wires the real machine together (signals first, then the
// sysop's side: the terminal beside the door, if any, and the console server viewers attach
// to; then the caller's line and the clock) and runs one session; everything else lives in
// the libraries.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "door/salvia.h"
#include "framework/command_line.h"
#include "framework/door_config.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/local_console.h"
#include "platform/posix/console_server.h"
#include "platform/posix/local_terminal.h"
#include "platform/posix/merged_keyboard.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/run_folder.h"
#include "platform/posix/signal_guard.h"
#include "platform/posix/system_clock.h"

namespace {

// The program's arguments as a DOS command tail: joined by blanks.
std::string CommandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

// The settings the sysop's side depends on, read before the session starts. A file that
// cannot be read gives the defaults here: the session reports it properly.
portico::DoorSettings EarlySettings(const portico::CommandLine& line,
                                    const std::filesystem::path& directory) {
    if (line.configPath.empty()) return {};
    try {
        return portico::ReadDoorConfig(platform::FindPath(directory, line.configPath)).settings;
    } catch (const std::exception&) {
        return {};
    }
}

// RUN_DIR (relative to the door's directory), else the user's run folder.
std::filesystem::path RunFolder(const portico::DoorSettings& settings,
                                const platform::Environment& environment,
                                const std::filesystem::path& directory) {
    if (settings.runDir && !settings.runDir->empty()) return directory / *settings.runDir;
    return platform::posix::DefaultRunFolder(environment);
}

}  // namespace

int main(int argc, char** argv) {
    platform::posix::SignalGuard signals;
    const std::string tail = CommandTail(argc, argv);
    const std::filesystem::path directory = std::filesystem::current_path();
    const portico::CommandLine line = portico::ParseCommandLine(tail);
    const portico::DoorSettings settings = EarlySettings(line, directory);
    platform::ProcessEnvironment environment;

    platform::PortRequest caller;
    caller.fossil = line.fossil;
    caller.descriptor = settings.fossilFd;
    platform::posix::LocalTerminal terminal;
    std::string consoleFailure;
    try {
        terminal = platform::posix::MakeLocalTerminal(
            settings.console, platform::posix::StdioUseFor(caller, line.local));
    } catch (const std::exception& error) {
        consoleFailure = error.what();
        terminal = platform::posix::NoTerminal();
    }

    // The console: the model, drawn on the terminal beside the door and sent to every viewer.
    platform::posix::ConsoleServer server(RunFolder(settings, environment, directory));
    platform::LocalConsole console;
    if (terminal.view) console.AddView(*terminal.view);
    console.AddView(server);
    // SIGHUP is the end of a LOCAL session's sysop, and of a caller's line, unless the door's
    // own terminal is the sysop's console: a console that goes away never stops a caller.
    platform::posix::MergedKeyboard keys({terminal.keyboard.get(), &server},
                                         line.local ? &signals : nullptr);
    std::optional<platform::posix::PosixSerialPort> port;
    if (terminal.ownTerminal && !line.local) {
        port.emplace();
    } else {
        port.emplace(signals);
    }

    platform::posix::SystemClock clock;
    salvia::Salvia door({clock, *port, console, keys, *terminal.shell, environment, directory});
    return portico::RunSession(door.Door(), [&] {
        if (!consoleFailure.empty()) door.Door().ConsoleLost(consoleFailure);
        door.Run(tail);
    });
}
