// salvia: the door's main(). It wires the real machine together (signals first, then the
// sysop's terminal, the caller's line and the clock) and runs one session; everything else
// lives in the libraries.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "door/salvia.h"
#include "framework/command_line.h"
#include "framework/door_config.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/posix/local_terminal.h"
#include "platform/posix/posix_serial_port.h"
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

// The settings the sysop's terminal depends on, read before the session starts. A file that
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

}  // namespace

int main(int argc, char** argv) {
    platform::posix::SignalGuard signals;
    const std::string tail = CommandTail(argc, argv);
    const std::filesystem::path directory = std::filesystem::current_path();
    const portico::CommandLine line = portico::ParseCommandLine(tail);
    const portico::DoorSettings settings = EarlySettings(line, directory);

    platform::PortRequest caller;
    caller.fossil = line.fossil;
    caller.descriptor = settings.fossilFd;
    platform::posix::LocalTerminal terminal;
    std::exception_ptr consoleFailure;
    try {
        terminal = platform::posix::MakeLocalTerminal(
            settings.console, platform::posix::StdioUseFor(caller, line.local));
    } catch (const std::exception&) {
        consoleFailure = std::current_exception();
        terminal = platform::posix::MakeLocalTerminal(std::nullopt,
                                                      platform::posix::StdioUse::kCallersLine);
    }

    platform::posix::SystemClock clock;
    platform::posix::PosixSerialPort port(signals);
    platform::ProcessEnvironment environment;
    salvia::Salvia door({clock, port, *terminal.console, *terminal.keyboard, *terminal.shell,
                         environment, directory});
    return portico::RunSession(door.Door(), [&] {
        if (consoleFailure) std::rethrow_exception(consoleFailure);
        door.Run(tail);
    });
}
