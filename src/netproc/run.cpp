/*
 * Drives one complete run and turns its outcome into an exit code. RunOnce reads and checks the
 * configuration, folders, node list and record file, then opens the journal and the name stores,
 * and only then lets the steps move files. Those objects are its locals, lent to the steps by
 * reference through one RunContext, so they must outlive every step. Failures travel as exceptions
 * up to RunTansy, which reports them and returns 1.
 */
#include "netproc/run.h"

#include <cerrno>
#include <exception>
#include <system_error>

#include "formats/door_files.h"
#include "netproc/file_moves.h"
#include "netproc/folders.h"
#include "netproc/journal.h"
#include "netproc/mail_config.h"
#include "netproc/names.h"
#include "netproc/netmail.h"
#include "netproc/node_list.h"
#include "netproc/publish.h"
#include "netproc/query_answer.h"
#include "netproc/query_sender.h"
#include "netproc/received_names.h"
#include "netproc/recovery.h"
#include "netproc/reply_mover.h"
#include "netproc/run_context.h"
#include "netproc/run_error.h"
#include "netproc/spool.h"
#include "netproc/travel_names.h"
#include "platform/files.h"
#include "salvia_version.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

constexpr Colour kBannerColour{8, 7};
constexpr Colour kStepColour{3, 0};
// What of the configuration was not read.
constexpr Colour kWarningColour{14, 0};

void ShowBanner(Console& console) {
    console.ClearScreen();
    console.Line("Tansy v1.00 | NetWork Manager for Salvia Version " + std::string(kSalviaVersion) +
                     " Medical Door",
                 kBannerColour);
    console.Line("Query files out, answers back: FidoNet file-attach netmail", kBannerColour);
}

void ExamineNetmail(RunContext& run) {
    run.console.Line("Examining NetMail *.MSG Message Path....", kStepColour);
    run.netmail.Rescan();
}

bool QueriesArrived(const fs::path& inbound) {
    for (const std::string& name : platform::FindFiles(inbound, "*")) {
        if (IsArrivedName(name, formats::kQueryExtension)) return true;
    }
    return false;
}

// node.dat, when it is there or a query waits for it: a missing one is an error only then.
std::optional<std::vector<Destination>> ReadBoards(const Folders& folders) {
    const fs::path path = platform::FindPath(folders.work, kNodeListName);
    // With queries waiting, a missing list still goes on to ReadNodeList, so the failure comes
    // here, before any file has moved. The empty result stands for neither list nor queries.
    if (!IdentityOf(path) && platform::FindFiles(folders.work, formats::kQueryPattern).empty()) {
        return std::nullopt;
    }
    return ReadNodeList(path);
}

// The record file, when queries wait to be answered.
void CheckRecordFile(const Folders& folders) {
    if (!QueriesArrived(folders.inbound)) return;
    const fs::path path = platform::FindPath(folders.work, formats::kRecordFileName);
    // A link is resolved first, so the check falls on the file it leads to. A dangling link does
    // not count as existing and is tested as it stands.
    if (!IsRegularFile(fs::exists(path) ? fs::canonical(path) : path)) {
        throw std::system_error(ENOENT, std::generic_category(),
                                "cannot open the record file " + path.string() +
                                    ", which the queries in the inbound need");
    }
}

// The run without a netmail folder: the replies that arrived need none, so they are moved
// in (and the moves a run cut short began finished), and nothing else is done.
void MoveRepliesOnly(RunContext& run) {
    // Recovery goes first, so that moves begun by an earlier run are finished before new ones are
    // planned.
    RecoverMovesOfReplies(run);
    run.console.Line("Checking for Incoming Tansy Replies...", {13, 0});
    MoveRepliesIn(run);
    const fs::path written[] = {run.folders.door, run.folders.inbound, run.folders.spool};
    platform::SyncFolders(written);
}

}  // namespace

void RunOnce(const fs::path& work, platform::Clock& clock, Console& console,
             platform::SystemLog* systemLog) {
    // Taken before the run writes anything, so its own temporaries are not older than this. It
    // comes from the file system's clock, not from the clock parameter, because it is compared
    // with file times.
    const fs::file_time_type startedAt = fs::file_time_type::clock::now();
    ShowBanner(console);
    console.Line("", {7, 0});
    console.Line("Opening Mail.CFG File for information.....", {11, 0});
    // Everything is checked before anything is moved.
    const MailConfig config = ReadMailConfig(platform::FindPath(work, kMailConfigName));
    for (const std::string& warning : config.warnings)
        console.Line(warning, kWarningColour);
    const Folders folders = ResolveFolders(config, work);
    // A missing netmail folder is only noted here and thrown further down, so that replies, which
    // need no netmail, still reach the door.
    const std::optional<std::string> missingNetmail = CheckFolders(folders);
    const std::optional<std::vector<Destination>> boards = ReadBoards(folders);
    CheckRecordFile(folders);
    PrepareSpool(folders.spool);

    // The order matters: the journal's file lies in the spool folder, which has just been made
    // ready, and TravelNames reads a counter that may be touched only under the journal's lock.
    Journal journal(folders.spool / kJournalName);
    NetmailWriter netmail(folders.netmail, config.origin, clock, console);
    TravelNames names(folders.spool, config.origin);
    if (!names.Damage().empty()) console.Line(names.Damage(), kWarningColour);
    ReceivedNames received(folders.spool, clock.Now());
    RunContext run{config,  folders, boards,   clock,     console,  netmail,
                   journal, names,   received, startedAt, systemLog};
    if (missingNetmail) {
        MoveRepliesOnly(run);
        // The run still counts as failed after the replies are in, so RunTansy returns 1 and the
        // sysop hears of the folder.
        throw RunError(*missingNetmail);
    }
    netmail.Rescan();
    // Recovery precedes the clean-up because RemoveSentFiles deletes every spooled query or reply
    // that no unsent message attaches, which would include a file whose message a cut-short run
    // had yet to write.
    RecoverCutShortRun(run);
    RemoveSentFiles(run);

    console.Line("Checking for Incoming Tansy Replies...", {13, 0});
    MoveRepliesIn(run);

    ExamineNetmail(run);
    console.Line(
        "Searching " + config.doorDirectory + " for " + std::string(formats::kQueryPattern) + "...",
        kStepColour);
    SendQueries(run);

    ExamineNetmail(run);
    console.Line("Searching " + config.inboundDirectory + " for " +
                     std::string(formats::kQueryPattern) + "...",
                 kStepColour);
    AnswerQueries(run);

    const fs::path written[] = {folders.door, folders.netmail, folders.inbound, folders.spool,
                                folders.work};
    // The folders are synced before the journal is cleared. The other way round, a power failure
    // could undo a rename whose journal entry was already gone, and the next run would have
    // nothing to finish it from.
    platform::SyncFolders(written);
    journal.Clear();
    // Also reached when single files were skipped or refused: MoveRepliesIn, for one, shows those
    // on the console and goes on without throwing.
    console.Line("DONE! No Errors Detected", {28, 6});
}

int RunTansy(const fs::path& work, platform::Clock& clock, Console& console, std::ostream& errors,
             platform::SystemLog* systemLog) {
    try {
        RunOnce(work, clock, console, systemLog);
        return 0;
    } catch (const std::exception& e) {
        // Both std::system_error and RunError derive from std::exception, so one handler serves
        // them.
        errors << "tansy: " << e.what() << std::endl;
        if (systemLog != nullptr) systemLog->Failure(e.what());
        return 1;
    }
}

}  // namespace tansy
