#include "framework/start_up.h"

#include "framework/errors.h"
#include "framework/setting_table.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/trim.h"

namespace portico {
namespace {

// The interrupt line: the two characters after the first "/", or with %IRQ% the variable
// IRQ; 0 (the port's default) without either.
int IrqNumber(const CommandLine& line, const platform::Environment& environment) {
    if (line.irqText.empty() && !line.irqFromEnvironment) return 0;
    // %IRQ% wins when both are present, and an unset variable is parsed as empty text instead of
    // stopping start-up.
    return text::ValInt16(line.irqFromEnvironment ? environment.Get("IRQ").value_or("")
                                                  : line.irqText);
}

// A failure of the machine while reading path: the error report, with its number and line 0.
StartUpError MachineFailure(const std::system_error& e, const std::filesystem::path& path) {
    // The notice stays empty, so nothing is shown ahead of the error report itself.
    return StartUpError(e.what(), {.end = StartUpEnd::kErrorReport,
                                   .number = ErrorNumberOf(e.code()),
                                   .path = path,
                                   .code = e.code()});
}

// Fills config, configPath and settings together. The path is resolved against the command
// directory, not the door's own, because the name came from the command line.
void ReadConfiguration(const StartUpSource& source, LoadedSession& loaded) {
    const std::filesystem::path path =
        platform::FindPath(source.CommandDirectory(), text::Trim(loaded.commandLine.configPath));
    try {
        loaded.config = ReadDoorConfig(path);
    } catch (const std::system_error& e) {
        // The path goes along here because configPath is not yet set when the read fails.
        throw MachineFailure(e, path);
    }
    // Set only after a successful read, so a non-empty configPath means the file's lines are in
    // config. SettingPlace later quotes it in messages.
    loaded.configPath = path;
    // The file's lines and the command line's settings are parsed in one call, so the result holds
    // both and a malformed setting can come from either.
    loaded.settings = ParseSettings(loaded.config.lines, loaded.commandLine.settings);
}

// For a failure for want of the setting wanted: the unknown name given that is likely it
// misspelt, as " (DROPFLIE= is given: is it DROPFILE misspelt?)"; empty when none is.
std::string MisspeltNote(const DoorSettings& settings, std::string_view wanted) {
    const std::optional<std::string> name = MisspeltSetting(settings.unknownNames, wanted);
    if (!name) return {};
    return " (" + *name + "= is given: is it " + std::string(wanted) + " misspelt?)";
}

// A sysop's mistake in the settings that leaves start-up nothing to go on: the notice at the
// cursor for 3 seconds, and the door refuses to run.
[[noreturn]] void RefuseSettings(const std::string& notice, const std::filesystem::path& path) {
    // number and code keep their defaults of 0 and no error, since the machine reported nothing;
    // kQuiet leaves no log entry to need them.
    throw StartUpError(notice, {.end = StartUpEnd::kQuiet,
                                .notice = "\r\n" + notice + "\r\n",
                                .place = NoticePlace::kCursor,
                                .pauseSeconds = 3,
                                .path = path});
}

// The settings that name paths: DROPFILE starts where the command line's paths do, and
// %NODE% needs a node; DOOR_DIR must be a directory.
void CheckPathSettings(const StartUpSource& source, const DoorConfig& config,
                       DoorSettings& settings) {
    if (!settings.dropFile.empty() && std::filesystem::path(settings.dropFile).is_relative()) {
        settings.dropFile = (source.CommandDirectory() / settings.dropFile).string();
    }
    const std::string path =
        settings.dropFile.empty() ? config.Line(1).value_or("") : settings.dropFile;
    if (NamesTheNode(path) && !settings.node) {
        RefuseSettings("The drop file's path holds %NODE%: give the node as NODE=n." +
                           MisspeltNote(settings, "NODE"),
                       path);
    }
    const std::filesystem::path directory = DoorDirectory(source, settings);
    std::error_code ec;
    if (!settings.doorDirectory.empty() && !std::filesystem::is_directory(directory, ec)) {
        // Path not found: the door has none of its files, and the sysop must learn it from the
        // error log, named in full as the door resolved it.
        throw StartUpError("DOOR_DIR=" + settings.doorDirectory + ": " + directory.string() +
                               " is not a directory",
                           {.end = StartUpEnd::kErrorReport, .number = 76, .path = directory});
    }
}

// The sysop as the caller, at the console.
void LocalCaller(const text::CivilTime& now, dropfiles::SessionInfo& session) {
    session.userName = "SysOp";
    session.userFirstName = "SysOp";
    session.minutesLeft = 999;
    session.timesOn = 1;
    session.bbsName = "Local";
    session.comPort = 1;
    session.nodeNumber = 1;
    session.localMode = 1;
    // -1 is BASIC's true. Readers such as the status bar compare these flags with 0, so any other
    // value counts as on.
    session.localScreenOn = -1;
    session.logonTime = text::HourMinuteText(now);
    // The minute of the day is at most 23 * 60 + 59 = 1439, so the narrowing loses nothing.
    session.logonMinute = static_cast<std::int16_t>(text::MinuteOfDay(now));
    session.lastCallDate =
        text::TwoDigits(now.month) + text::TwoDigits(now.day) + text::TwoDigits(now.year);
    session.connectSpeed = "LOCAL";
    session.lockedSpeed = "LOCAL";
    session.ansiOn = -1;
    session.colorOn = -1;
}

void ReadCallersDropFile(const dropfiles::DropFileContext& context, const DoorSettings& settings,
                         dropfiles::SessionInfo& session) {
    try {
        dropfiles::ReadDropFile(session, context);
    } catch (const dropfiles::DropFileError& e) {
        const dropfiles::Notice& notice = e.GetNotice();
        throw StartUpError(e.what(), {.end = StartUpEnd::kErrorReport,
                                      .notice = notice.text,
                                      .place = NoticePlace::kAlert,
                                      .pauseSeconds = notice.seconds,
                                      .number = ErrorNumberOf(e.Code()),
                                      .line = e.Line(),
                                      .path = e.Path(),
                                      .code = e.Code()});
    } catch (const dropfiles::ConfigurationError& e) {
        const dropfiles::Notice& notice = e.GetNotice();
        const bool reported = static_cast<bool>(e.Code());
        // No drop file named: DROPFILE may be given under another spelling.
        const std::string note =
            session.dropFilePath.empty() ? MisspeltNote(settings, "DROPFILE") : "";
        throw StartUpError(e.what() + note,
                           {.end = reported ? StartUpEnd::kErrorReport : StartUpEnd::kQuiet,
                            .notice = notice.text,
                            .place = NoticePlace::kCursor,
                            .pauseSeconds = notice.seconds,
                            .number = reported ? ErrorNumberOf(e.Code()) : 0,
                            .line = e.Line(),
                            .path = e.Path(),
                            .code = e.Code()});
    } catch (const std::system_error& e) {
        throw MachineFailure(e, {});
    }
}

// The command line, and the interrupt line it gives.
void ReadCommandLine(const StartUpSource& source, LoadedSession& loaded) {
    loaded.commandLine = ParseCommandLine(source.commandTail);
    loaded.irqNumber = IrqNumber(loaded.commandLine, source.environment);
}

// The configuration file the command line names, and its settings as written.
void ReadSettings(const StartUpSource& source, LoadedSession& loaded) {
    const std::string_view configPath = text::Trim(loaded.commandLine.configPath);
    if (loaded.commandLine.local) {
        // A local session needs no configuration file; its settings are read when there is one.
        if (!configPath.empty() && platform::CanOpenForReading(
                                       platform::FindPath(source.CommandDirectory(), configPath))) {
            ReadConfiguration(source, loaded);
        } else {
            loaded.settings = ParseSettings({}, loaded.commandLine.settings);
        }
        return;
    }
    if (configPath.empty()) {
        throw StartUpError("no configuration file has been named",
                           {.end = StartUpEnd::kUsage,
                            .notice = "No Configuration file has been specified!",
                            .place = NoticePlace::kBanner,
                            .pauseSeconds = 3});
    }
    ReadConfiguration(source, loaded);
}

// The door's directory the checked settings give, where it is one.
std::filesystem::path CheckedDoorDirectory(const StartUpSource& source,
                                           const DoorSettings& settings) {
    const std::filesystem::path directory = DoorDirectory(source, settings);
    std::error_code ec;
    return std::filesystem::is_directory(directory, ec) ? directory : source.directory;
}

// The steps of LoadStartUp, each noting how far it came in startUp.reached.
void RunStartUpSteps(const StartUpSource& source, const text::CivilTime& now, StartUp& startUp) {
    LoadedSession& loaded = startUp.loaded;
    ReadSettings(source, loaded);
    startUp.reached = StartUpStage::kSettingsRead;
    ApplyStartUpSettings(source, loaded);
    startUp.reached = StartUpStage::kConfigured;
    startUp.doorDirectory = CheckedDoorDirectory(source, loaded.settings);
    // The door's own files, the drop file of line 1 among them, are in DOOR_DIR; the command
    // line's paths still start where the BBS started the door.
    StartUpSource inDoor = source;
    inDoor.directory = startUp.doorDirectory;
    inDoor.commandDirectory = source.CommandDirectory();
    LoadDropFile(inDoor, now, loaded);
    startUp.reached = StartUpStage::kLoaded;
}

}  // namespace

LoadedSession ReadStartUpSettings(const StartUpSource& source, dropfiles::SessionInfo session) {
    LoadedSession loaded;
    loaded.session = std::move(session);
    ReadCommandLine(source, loaded);
    ReadSettings(source, loaded);
    return loaded;
}

void ApplyStartUpSettings(const StartUpSource& source, LoadedSession& loaded) {
    if (!loaded.settings.malformed.empty()) {
        const MalformedSetting& bad = loaded.settings.malformed.front();
        // Illegal Function Call: BASIC's error for a value a call cannot take.
        throw StartUpError(
            bad.setting + " " + SettingPlace(bad, loaded) + ": " + bad.reason,
            {.end = StartUpEnd::kErrorReport, .number = 5, .path = loaded.configPath});
    }
    CheckPathSettings(source, loaded.config, loaded.settings);
    // The sysop is a local session's caller: it takes no names from the configuration file.
    if (loaded.commandLine.local) return;
    ApplyConfig(loaded.config, loaded.settings, source.environment, loaded.session);
}

std::string SettingPlace(const MalformedSetting& setting, const LoadedSession& loaded) {
    return setting.onCommandLine ? "on the command line" : "in " + loaded.configPath.string();
}

std::filesystem::path DoorDirectory(const StartUpSource& source, const DoorSettings& settings) {
    // The fallback is the door's own directory, not the command directory, which serves only as
    // the starting point for a DOOR_DIR that was given.
    if (settings.doorDirectory.empty()) return source.directory;
    return platform::FindPath(source.CommandDirectory(), settings.doorDirectory);
}

void LoadDropFile(const StartUpSource& source, const text::CivilTime& now, LoadedSession& loaded) {
    dropfiles::SessionInfo session = loaded.session;
    session.sysopTimeAdjust = 0;
    session.doorStartMinute = static_cast<std::int16_t>(text::MinuteOfDay(now));
    if (loaded.commandLine.local) {
        LocalCaller(now, session);
    } else {
        const dropfiles::DropFileContext context = DropFileContextFor(
            loaded.config, loaded.settings, source.environment, source.directory, now);
        loaded.dropFile = dropfiles::ResolveDropFilePath(context, session.dropFilePath);
        ReadCallersDropFile(context, loaded.settings, session);
        // A DOOR32.SYS local line with /FD: hosts that write it so hand the caller over on
        // stdio.
        if (session.dropFileType == dropfiles::kDoor32Sys && session.commType == 0 &&
            loaded.commandLine.fossil) {
            session.connectSpeed = session.lockedSpeed;
            session.localMode = 0;
        }
        // NODE stands in for a format that carries no node.
        if (session.nodeNumber == 0 && loaded.settings.node) {
            session.nodeNumber = static_cast<std::int16_t>(*loaded.settings.node);
        }
    }
    dropfiles::UpdateTimeFields(session, text::MinuteOfDay(now));
    loaded.session = std::move(session);
}

platform::PortRequest CallersLine(const dropfiles::SessionInfo& session,
                                  const DoorSettings& settings, bool handedOver, int irqNumber) {
    platform::PortRequest request;
    request.port = session.comPort;
    request.irq = static_cast<std::uint16_t>(irqNumber);
    request.fossil = handedOver;
    request.flowControl = 3;
    request.device = settings.DeviceForPort(session.comPort);
    request.descriptor = settings.fossilFd;
    request.lineSpeed = settings.lineSpeed;
    if (!settings.connect.empty()) {
        request.connectTo = settings.connect;
        request.fossil = false;
        return request;
    }
    // Only a drop file's COM port puts a caller on a device; before one is read, none does.
    request.defaultDevice = dropfiles::IsDropFileFormat(session.dropFileType) &&
                            session.localMode == 0 &&
                            settings.comDevices.count(session.comPort) == 0;
    if (session.dropFileType != dropfiles::kDoor32Sys) return request;
    if (session.commType == 2) {
        request.fossil = true;
        if (session.commHandle >= 0) request.descriptor = session.commHandle;
    } else if (session.commType == 1) {
        request.fossil = false;
        request.serialDescriptor = session.commHandle;
    }
    return request;
}

DoorSettings StartUp::SettingsInForce() const {
    return reached >= StartUpStage::kConfigured ? loaded.settings : DoorSettings{};
}

StartUp LoadStartUp(const StartUpSource& source, const text::CivilTime& now,
                    dropfiles::SessionInfo session) {
    StartUp startUp;
    startUp.loaded.session = std::move(session);
    startUp.doorDirectory = source.directory;
    ReadCommandLine(source, startUp.loaded);
    try {
        RunStartUpSteps(source, now, startUp);
    } catch (const StartUpError& error) {
        startUp.error = error;
    } catch (const std::system_error& error) {
        // The machine failed outside the files start-up names (a directory it searched).
        startUp.error = MachineFailure(error, {});
    }
    return startUp;
}

platform::PortRequest CallersLine(const StartUp& startUp) {
    const LoadedSession& loaded = startUp.loaded;
    return CallersLine(loaded.session, startUp.SettingsInForce(), loaded.commandLine.fossil,
                       loaded.irqNumber);
}

bool KnowsCallersLine(const StartUp& startUp) {
    const CommandLine& line = startUp.loaded.commandLine;
    return line.local || line.fossil || startUp.reached == StartUpStage::kLoaded ||
           !startUp.SettingsInForce().connect.empty();
}

dropfiles::DropFileContext DropFileContextFor(const DoorConfig& config,
                                              const DoorSettings& settings,
                                              const platform::Environment& environment,
                                              const std::filesystem::path& directory,
                                              const text::CivilTime& now) {
    // GTUSER.BBS takes its node from line 6, which NODE replaces.
    std::optional<std::string> nodeLine = config.Line(6);
    if (settings.node) nodeLine = std::to_string(*settings.node);
    return {environment, directory, config.Line(5), nodeLine, now};
}

}  // namespace portico
