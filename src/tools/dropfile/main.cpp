// salvia-dropfile CONFIG [FLAGS] [NAME=VALUE ...] [--json]: the sysop's check of a node before
// the first caller. It reads the door's configuration file and the drop file it names exactly
// as the door does at start-up (through the door's own loader), and prints the settings in
// force, what will go wrong or look wrong, and what the door understood. It exits with 1 when
// the door would stop (its own message on standard error) or an error was found, with 2 on a
// wrong command line. Nothing is written.

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/posix/system_clock.h"
#include "salvia_version.h"
#include "tools/dropfile/inspection.h"
#include "tools/dropfile/report.h"

namespace {

constexpr std::string_view kUsage =
    R"(Usage: salvia-dropfile CONFIG [/FD] [LOCAL] [NAME=VALUE ...] [--json]
       salvia-dropfile --help | --version

Checks a node before the first caller: run it in the directory the BBS starts the door in,
with the door's own command line. It reads the configuration file and the drop file exactly
as the door does at start-up and prints the settings in force (the drop file, the caller's
line and whether its device opens as a terminal, then every setting listed below),
a warning or an error for each problem found (unknown or malformed settings, a drop file
that names a COM port no setting gives a device, empty fields the door shows, screens or
the database missing from the door's directory), then what the door understood: one field
a line, or all of it as a JSON object with --json. The password shows as ********.
NAME=VALUE words are settings over the configuration file's, as on the door's command line
(DROPFILE=/bbs/node1/door32.sys NODE=1). Nothing is written.
Exit status: 0 when the door would start and no error was found, 1 when it would stop (its
own message on standard error) or an error was found, 2 on a wrong command line.
)";

int Run(const std::string& commandTail, bool json) {
    const platform::posix::SystemClock clock;
    const platform::ProcessEnvironment environment;
    // CONFIG and the settings are the door's command line.
    const portico::StartUpSource source{commandTail, environment, std::filesystem::current_path()};
    const salvia_dropfile::Inspection inspection = salvia_dropfile::Inspect(source, clock.Now());
    std::cout << (json ? salvia_dropfile::InspectionJson(inspection)
                       : salvia_dropfile::InspectionText(inspection));
    std::cout.flush();
    std::cerr << inspection.failure;
    return inspection.status != 0 || salvia_dropfile::HasErrors(inspection) ? 1 : 0;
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
            std::cout << kUsage << '\n' << salvia_dropfile::SettingsHelp();
            return 0;
        } else if (arg == "--version") {
            std::cout << "salvia-dropfile " << kSalviaVersion << '\n';
            return 0;
        } else if (configPath.empty() && !arg.starts_with("--")) {
            configPath = arg;
        } else if (!configPath.empty() && !arg.starts_with("--") && !arg.starts_with('=')) {
            // The door's flags (/FD, LOCAL) and settings, as its command line has them.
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
