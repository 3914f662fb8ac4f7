// tansy, the network processor: run by the sysop's mail event in the door's directory.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "netproc/console.h"
#include "netproc/run.h"
#include "netproc/wall_clock.h"

int main() {
    std::error_code error;
    const std::filesystem::path work = std::filesystem::current_path(error);
    if (error) {
        std::cerr << "tansy: cannot find the current directory: " << error.message() << '\n';
        return 1;
    }
    tansy::WallClock clock;
    tansy::StreamConsole console(std::cout, ::isatty(STDOUT_FILENO) ? tansy::ConsoleMode::kAnsi
                                                                    : tansy::ConsoleMode::kPlain);
    return tansy::RunTansy(work, clock, console, std::cerr);
}
