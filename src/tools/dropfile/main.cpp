// salvia-dropfile CONFIG [--json]: reads the door's configuration file and the drop file it
// names exactly as the door does at start-up, and prints what the door understood. It exits
// with 1 and the door's own message when the door would refuse the drop file, with 2 on a
// wrong command line. Nothing is written.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "dropfiles/drop_file.h"
#include "framework/door_config.h"
#include "framework/errors.h"
#include "platform/environment.h"
#include "platform/local_console.h"
#include "text/civil_time.h"
#include "tools/dropfile/session_report.h"
#include "tools/dropfile/tool_clock.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: salvia-dropfile CONFIG [--json]
       salvia-dropfile --help | --version

Reads the door's configuration file and the drop file it names exactly as the door does at
start-up, in the current directory, and prints what the door understood: one field a line,
or a JSON object with --json. The password shows as ********. Nothing is written.
Exit status: 0 when the door would accept the drop file, 1 with the door's own message
when it would refuse it, 2 on a wrong command line.
)";

// What went wrong, then the error report's words for it: the message of its number, and the
// number and line the error log would get.
void ReportError(const std::system_error& e, int line) {
    const int number = portico::ErrorNumberOf(e.code());
    std::cerr << e.what() << "\n"
              << "ERROR! " << portico::ErrorMessage(number) << "  Aborting....... (error " << number
              << " in line " << line << ")\n";
}

int Run(const std::string& configPath, bool json) {
    salvia_dropfile::ToolClock clock;
    platform::HeadlessConsole console;
    platform::ProcessEnvironment environment;
    const std::filesystem::path directory = std::filesystem::current_path();

    portico::DoorConfig config;
    try {
        config = portico::ReadDoorConfig(configPath);
    } catch (const std::system_error& e) {
        ReportError(e, 0);
        return 1;
    }
    dropfiles::SessionInfo session;
    portico::ApplyConfig(config, environment, session);
    session.doorStartMinute = static_cast<std::int16_t>(text::MinuteOfDay(clock.Now()));

    const dropfiles::DropFileContext context{console,   clock,          environment,
                                             directory, config.Line(5), config.Line(6)};
    try {
        dropfiles::ReadDropFile(session, context);
    } catch (const dropfiles::ConfigurationError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const dropfiles::DropFileError& e) {
        ReportError(e, e.Line());
        return 1;
    } catch (const std::system_error& e) {
        ReportError(e, 0);
        return 1;
    }
    dropfiles::UpdateTimeFields(session, text::MinuteOfDay(clock.Now()));

    const auto fields = salvia_dropfile::SessionReport(
        session, dropfiles::ResolveDropFilePath(context, session.dropFilePath));
    std::cout << (json ? salvia_dropfile::JsonReport(fields) : salvia_dropfile::TextReport(fields));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string configPath;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "salvia-dropfile " << SALVIA_VERSION << '\n';
            return 0;
        } else if (configPath.empty() && !arg.starts_with("--")) {
            configPath = arg;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (configPath.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    return Run(configPath, json);
}
