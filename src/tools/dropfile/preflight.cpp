/*
 * Turns what start-up loaded into two things for the sysop: rows of name and value showing the
 * settings in force, and findings that warn of trouble. SettingsInForce builds the rows, and the
 * three findings functions look in turn at the settings, the session from the drop file and the
 * door's directory. They share no state: each takes what it needs as arguments and returns a new
 * vector, so they can be called in any order. The rows and the checks use the same helpers for
 * terminal devices and handed-over lines, which keeps the two accounts in step.
 */
#include "tools/dropfile/preflight.h"

#include <system_error>

#include "dropfiles/drop_file.h"
#include "formats/door_files.h"
#include "formats/medical_record.h"
#include "framework/setting_table.h"
#include "platform/files.h"
#include "platform/posix/run_folder.h"
#include "platform/posix/serial_line.h"
#include "text/trim.h"

namespace salvia_dropfile {
namespace {
namespace fs = std::filesystem;
using Kind = Finding::Kind;

// A connect address outranks /FD: with both given this is false, just as CallersLine reports the
// socket address before it looks at the descriptor.
bool HandedOver(const portico::LoadedSession& loaded) {
    return loaded.commandLine.fossil && loaded.settings.connect.empty();
}

// "opens as a terminal", or why the device cannot be the caller's line.
std::string DeviceState(const std::string& device) {
    // An empty error code means success. SettingFindings and SessionFindings compare the returned
    // text with "opens as a terminal" word for word, so a rewording here must be made there too,
    // or each working device would be reported as a fault.
    const std::error_code problem = platform::posix::ProbeTerminalDevice(device);
    if (!problem) return "opens as a terminal";
    if (problem == std::errc::inappropriate_io_control_operation) return "is not a terminal";
    return "cannot be opened: " + problem.message();
}

// The line the door opens, worked out by the door's own rule (portico::CallersLine) from what
// start-up read.
std::string CallersLine(const portico::LoadedSession& loaded, bool dropFileRead) {
    // The tests below run from the strongest claim on the line to the weakest, and the first that
    // holds gives the answer. LOCAL comes first because it needs nothing from the drop file.
    if (loaded.commandLine.local) return "none: a LOCAL session, the sysop is the caller";
    const dropfiles::SessionInfo& session = loaded.session;
    const platform::PortRequest line =
        portico::CallersLine(session, loaded.settings, loaded.commandLine.fossil, loaded.irqNumber);
    if (!line.connectTo.empty()) return "the socket the door connects to, " + line.connectTo;
    // The session's localMode counts only once a drop file has been read; before that the field
    // says nothing about this caller.
    if (dropFileRead && session.localMode == 1) {
        return "none: the drop file says the caller is at the console";
    }
    if (line.fossil) {
        // The descriptor has two possible sources, and the text names the one in use: a DOOR32.SYS
        // handle of 0 or more, otherwise FOSSIL_FD. With another drop-file type and descriptor 0
        // it reads "the descriptor the BBS hands over, FOSSIL_FD=0 (standard input and output)".
        const bool named = session.dropFileType == dropfiles::kDoor32Sys && session.commHandle >= 0;
        return (named ? "the socket on descriptor " + std::to_string(line.descriptor) +
                            " (line 2 of DOOR32.SYS)"
                      : "the descriptor the BBS hands over, FOSSIL_FD=" +
                            std::to_string(line.descriptor)) +
               (line.descriptor == 0 ? " (standard input and output)" : "");
    }
    // Without a drop file no port number is known, so the answer stays general and no device is
    // probed.
    if (!dropFileRead) return "the serial device of the drop file's COM port";
    // The device is just the fallback here, so it is named but not probed.
    if (line.serialDescriptor >= 0) {
        return "the serial line on descriptor " + std::to_string(line.serialDescriptor) +
               " (line 2 of DOOR32.SYS), else " + line.device;
    }
    const int port = line.port;
    // Tells a device the sysop chose from a default one. For port 2 with no COM2 setting the text
    // runs "COM2, (device) (the default: no COM2 setting): " and ends with the result of opening
    // the device.
    const bool set = loaded.settings.comDevices.count(port) != 0;
    return "COM" + std::to_string(port) + ", " + line.device + " (" +
           (set ? "the COM" + std::to_string(port) + " setting"
                : "the default: no COM" + std::to_string(port) + " setting") +
           "): " + DeviceState(line.device);
}

// The drop file as start-up resolved it, or, when start-up stopped before, as DROPFILE or
// line 1 of the configuration file gives it.
std::string DropFile(const portico::LoadedSession& loaded) {
    std::string path = loaded.session.dropFilePath;
    if (path.empty()) path = loaded.settings.dropFile;
    if (path.empty()) path = text::Trim(loaded.config.Line(1).value_or(""));
    if (path.empty()) return "none named (line 1 of the configuration file is empty)";
    // The format is chosen from the path as it was named, while the text shows the resolved path
    // if start-up got that far. An empty format name means that no reader matches.
    const std::string_view format = dropfiles::DropFileTypeName(dropfiles::SelectDropFile(path));
    const std::string where = loaded.dropFile.empty() ? path : loaded.dropFile.string();
    return where +
           (format.empty() ? " (no format the door reads)" : " (" + std::string(format) + ")");
}

// A setting's value in force, with what the door makes of it where that depends on more than
// the setting: FOSSIL_FD counts only with /FD, and RUN_DIR is a folder the door works out.
std::string InForce(const portico::Setting& setting, const portico::StartUpSource& source,
                    const portico::LoadedSession& loaded) {
    const portico::DoorSettings& settings = loaded.settings;
    const std::string value = portico::ValueInForce(setting, settings);
    if (setting.name == "FOSSIL_FD" && !HandedOver(loaded)) return value + " (used with /FD only)";
    if (setting.name == "RUN_DIR") {
        // SettingFindings works out the folder with the same four arguments. Change both calls
        // together, or the report would name one folder and the check would look at another.
        return platform::posix::RunFolderFor(settings.runDir, source.environment,
                                             source.CommandDirectory(),
                                             portico::DoorDirectory(source, settings))
                   .path.string() +
               (settings.runDir ? "" : " (the default)") +
               ": salvia-console attaches to the node's console there";
    }
    return value;
}

}  // namespace

std::vector<ReportField> SettingsInForce(const portico::StartUpSource& source,
                                         const portico::LoadedSession& loaded, bool dropFileRead) {
    const portico::DoorSettings& settings = loaded.settings;
    std::vector<ReportField> fields;
    const auto add = [&](std::string name, std::string value) {
        fields.push_back({std::move(name), std::move(value)});
    };
    add("configuration file", loaded.configPath.empty() ? "none" : loaded.configPath.string());
    add("door directory", portico::DoorDirectory(source, settings).string() +
                              (settings.doorDirectory.empty() ? "" : " (DOOR_DIR)"));
    // A LOCAL session gets no drop file row; its caller's line row says why.
    if (!loaded.commandLine.local) add("drop file", DropFile(loaded));
    add("caller's line", CallersLine(loaded, dropFileRead));
    // Rows come straight from the table, so a setting added there shows up here by itself. One
    // whose value needs explaining also needs a case in InForce.
    for (const portico::Setting& setting : portico::SettingTable()) {
        add(std::string(setting.name), InForce(setting, source, loaded));
    }
    return fields;
}

// Unknown names are warnings because the door carries on without them; malformed values are errors
// because it stops. The console device and the run folder give warnings at most, since the visit
// still runs.
std::vector<Finding> SettingFindings(const portico::StartUpSource& source,
                                     const portico::LoadedSession& loaded) {
    std::vector<Finding> findings;
    for (const std::string& name : loaded.settings.unknownNames) {
        findings.push_back({Kind::kWarning, "unknown setting " + name +
                                                ": the door shows it on its console at start-up "
                                                "and ignores it"});
    }
    for (const portico::MalformedSetting& bad : loaded.settings.malformed) {
        findings.push_back({Kind::kError, bad.setting + " " + portico::SettingPlace(bad, loaded) +
                                              ": " + bad.reason + "; the door stops on it"});
    }
    // With no CONSOLE set there is nothing to probe and nothing to report.
    if (const auto& console = loaded.settings.console) {
        const std::string state = DeviceState(*console);
        if (state != "opens as a terminal") {
            findings.push_back({Kind::kWarning, "CONSOLE=" + *console + " " + state +
                                                    ": the door runs without it (salvia-console "
                                                    "still attaches)"});
        }
    }
    // A folder the door would refuse: the visit runs, but nobody can attach to it.
    const std::filesystem::path runFolder =
        platform::posix::RunFolderFor(loaded.settings.runDir, source.environment,
                                      source.CommandDirectory(),
                                      portico::DoorDirectory(source, loaded.settings))
            .path;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and goes on to CheckRunFolder. A folder that does not exist yet gives no finding.
    // The error code keeps a failed lookup from throwing.
    std::error_code missing;
    if (fs::exists(fs::symlink_status(runFolder, missing))) {
        // CheckRunFolder reports a refusal by throwing; its message becomes the warning's text.
        // Exceptions other than system_error pass through to the caller.
        try {
            platform::posix::CheckRunFolder(runFolder);
        } catch (const std::system_error& error) {
            findings.push_back({Kind::kWarning, std::string(error.what()) +
                                                    ": salvia-console cannot attach to the node"});
        }
    }
    return findings;
}

std::vector<Finding> SessionFindings(const portico::LoadedSession& loaded) {
    std::vector<Finding> findings;
    // A LOCAL session has no drop file to judge, so none of the checks below apply.
    if (loaded.commandLine.local) return findings;
    const dropfiles::SessionInfo& session = loaded.session;
    const portico::DoorSettings& settings = loaded.settings;
    // The device matters only if the door will open a COM port itself: no handed-over descriptor,
    // no connect address, a remote caller and a port of 1 or more. With comPort 0 both device
    // checks are skipped.
    const bool serial = !HandedOver(loaded) && settings.connect.empty() && session.localMode == 0 &&
                        session.comPort >= 1;
    if (serial) {
        const int port = session.comPort;
        const std::string com = "COM" + std::to_string(port);
        const std::string device = settings.DeviceForPort(port);
        // This warning does not end the checks: the default device is still probed below. A drop
        // file naming COM1, with no COM1 setting and a default device that will not open, gives a
        // warning and then an error.
        if (settings.comDevices.count(port) == 0) {
            findings.push_back(
                {Kind::kWarning,
                 "the drop file puts the caller on " + com + ", but no " + com +
                     " setting names a serial device (the door would open " + device +
                     "); a caller the BBS hands over on a socket or a pty, as Linux BBS hosts "
                     "do, needs /FD on the door's command line, and without it the door stops "
                     "when its standard input is one"});
        }
        const std::string state = DeviceState(device);
        if (state != "opens as a terminal") {
            findings.push_back(
                {Kind::kError, com + " device " + device + " " + state + ": the door stops on it"});
        }
    }
    if (text::Trim(session.userName).empty()) {
        findings.push_back({Kind::kWarning,
                            "the caller's name is empty: the status bar shows none, and no "
                            "reply from the network can find its way to this caller"});
    }
    // An empty speed is reported for remote callers alone; the other empty-field checks apply
    // whatever localMode says.
    if (session.localMode == 0 && text::Trim(session.connectSpeed).empty()) {
        findings.push_back({Kind::kWarning, "the connect speed is empty: the status bar shows ()"});
    }
    // The two spaces in the quoted farewell are deliberate: they show the gap where the name would
    // stand.
    if (text::Trim(session.bbsName).empty()) {
        findings.push_back({Kind::kWarning,
                            "the BBS's name (line 2 of the configuration file) is empty: the "
                            "farewell reads \"Please wait while  reloads.\""});
    }
    if (text::Trim(session.sysopName).empty()) {
        findings.push_back({Kind::kWarning,
                            "the sysop's name (lines 3 and 4 of the configuration file) is empty"});
    }
    // The limit is below 2, so 1, 0 and negative values are reported and 2 is not.
    if (session.timeLeft < 2) {
        findings.push_back(
            {Kind::kWarning, "the caller has " + std::to_string(session.timeLeft) +
                                 " minutes left: the door ends the visit at the first prompt "
                                 "(\"Sorry, but your time has expired!\")"});
    }
    return findings;
}

std::vector<Finding> DirectoryFindings(const fs::path& doorDirectory) {
    std::vector<Finding> findings;
    const std::string where = "the door's directory " + doorDirectory.string();
    for (const formats::DoorFile& file : formats::kDoorFiles) {
        // Files of other kinds are passed over without a finding. FindPath gives the path to try,
        // and being readable is the test, so a file that exists but cannot be opened is reported
        // as absent too.
        if (formats::ShownToTheCaller(file.kind) &&
            !platform::CanOpenForReading(platform::FindPath(doorDirectory, file.name))) {
            findings.push_back({Kind::kWarning, where + " has no " + std::string(file.name) + " (" +
                                                    std::string(file.use) +
                                                    "): the caller sees \"File not found!\""});
        }
    }
    const fs::path database = platform::FindPath(doorDirectory, formats::kRecordFileName);
    if (!platform::CanOpenForReading(database)) {
        findings.push_back({Kind::kError, where + " has no " +
                                              std::string(formats::kRecordFileName) +
                                              ", the illness database: the door stops when a "
                                              "caller diagnoses, reads or searches"});
        // The size checks below need a readable database, so a missing one ends here with a single
        // finding about it.
        return findings;
    }
    std::error_code ec;
    // If the size cannot be read, ec is set and both checks are skipped rather than judging a
    // meaningless number.
    const std::uintmax_t size = fs::file_size(database, ec);
    // Zero needs its own test before the remainder: 0 % kRecordLength is 0, so an empty database
    // would otherwise pass as a whole number of records.
    if (!ec && size == 0) {
        findings.push_back({Kind::kWarning, database.string() + " holds no illness"});
    } else if (!ec && size % formats::kRecordLength != 0) {
        findings.push_back({Kind::kWarning, database.string() + " is " + std::to_string(size) +
                                                " bytes, not a whole number of " +
                                                std::to_string(formats::kRecordLength) +
                                                "-byte records"});
    }
    return findings;
}

}  // namespace salvia_dropfile
