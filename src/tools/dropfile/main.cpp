// salvia-dropfile CONFIG [NAME=VALUE ...] [--json]: reads the door's configuration file and the
// drop file it names exactly as the door does at start-up (through the door's own loader), and
// prints what the door understood. It exits with 1 and the door's own message when the door would
// refuse the drop file or fail on it, with 2 on a wrong command line. Nothing is written.

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/posix/system_clock.h"
#include "salvia_version.h"
#include "tools/dropfile/inspection.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: salvia-dropfile CONFIG [NAME=VALUE ...] [--json]
       salvia-dropfile --help | --version

Reads the door's configuration file and the drop file it names exactly as the door does at
start-up, in the current directory, and prints what the door understood: one field a line,
or a JSON object with --json. The password shows as ********. Nothing is written.
NAME=VALUE words are settings over the configuration file's, as on the door's command line
(DROPFILE=/bbs/node1/door32.sys NODE=1).
Exit status: 0 when the door would accept the drop file, 1 with the door's own message
when it would refuse it, 2 on a wrong command line.
)";

int Run(const std::string& commandTail, bool json) {
    const platform::posix::SystemClock clock;
    const platform::ProcessEnvironment environment;
    // CONFIG and the settings are the door's command line.
    const portico::StartUpSource source{commandTail, environment, std::filesystem::current_path()};
    const salvia_dropfile::Inspection inspection = salvia_dropfile::Inspect(source, clock.Now());
    if (inspection.status != 0) {
        std::cerr << inspection.failure;
        return inspection.status;
    }
    std::cout << (json ? salvia_dropfile::JsonReport(inspection.fields)
                       : salvia_dropfile::TextReport(inspection.fields));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string configPath;
    std::string settings;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "salvia-dropfile " << kSalviaVersion << '\n';
            return 0;
        } else if (configPath.empty() && !arg.starts_with("--")) {
            configPath = arg;
        } else if (!configPath.empty() && arg.find('=') != std::string_view::npos &&
                   !arg.starts_with("--") && !arg.starts_with('=')) {
            settings += " " + std::string(arg);
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (configPath.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    return Run(configPath + settings, json);
}
