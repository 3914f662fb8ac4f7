// salvia: the door's main(). It wires the real machine together (signals first, then the
// sysop's terminal, the caller's line and the clock) and runs one session; everything else
// lives in the libraries.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "door/salvia.h"
#include "framework/start_up.h"
#include "platform/environment.h"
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

// The command line and the settings the sysop's terminal depends on, read before the session
// starts. A start-up that fails here gives the defaults: the session reports it properly.
portico::LoadedSession EarlyStartUp(const portico::StartUpSource& source) {
    try {
        return portico::LoadConfiguration(source);
    } catch (const std::exception&) {
        portico::LoadedSession defaults;
        defaults.commandLine = portico::ParseCommandLine(source.commandTail);
        return defaults;
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::posix::SignalGuard signals;
    const std::string tail = CommandTail(argc, argv);
    const std::filesystem::path directory = std::filesystem::current_path();
    platform::ProcessEnvironment environment;
    const portico::LoadedSession early = EarlyStartUp({tail, environment, directory});
    const portico::CommandLine& line = early.commandLine;
    const portico::DoorSettings& settings = early.settings;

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
    salvia::Salvia door({clock, port, *terminal.console, *terminal.keyboard, *terminal.shell,
                         environment, directory});
    return portico::RunSession(door.Door(), [&] {
        if (consoleFailure) std::rethrow_exception(consoleFailure);
        door.Run(tail);
    });
}
