#include "netproc/run.h"

#include <exception>

#include "netproc/folders.h"
#include "netproc/mail_config.h"
#include "netproc/netmail.h"
#include "netproc/query_answer.h"
#include "netproc/query_sender.h"
#include "netproc/reply_mover.h"
#include "netproc/run_context.h"
#include "netproc/spool.h"
#include "platform/files.h"
#include "salvia_version.h"

namespace tansy {
namespace {

constexpr Colour kBannerColour{8, 7};
constexpr Colour kStepColour{3, 0};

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

}  // namespace

void RunOnce(const std::filesystem::path& work, platform::Clock& clock, Console& console) {
    ShowBanner(console);
    console.Line("", {7, 0});
    console.Line("Opening Mail.CFG File for information.....", {11, 0});
    const MailConfig config = ReadMailConfig(platform::FindPath(work, kMailConfigName));
    const Folders folders = ResolveFolders(config, work);
    PrepareSpool(folders.spool);
    NetmailWriter netmail(folders.netmail, config.origin, clock, console);
    RunContext run{config, folders, clock, console, netmail};
    RemoveSentFiles(run);

    console.Line("Checking for Incoming Tansy Replies...", {13, 0});
    MoveRepliesIn(run);

    ExamineNetmail(run);
    console.Line("Searching " + config.doorDirectory + " for *.SLV...", kStepColour);
    SendQueries(run);

    ExamineNetmail(run);
    console.Line("Searching " + config.inboundDirectory + " for *.SLV...", kStepColour);
    AnswerQueries(run);

    console.Line("DONE! No Errors Detected", {28, 6});
}

int RunTansy(const std::filesystem::path& work, platform::Clock& clock, Console& console,
             std::ostream& errors) {
    try {
        RunOnce(work, clock, console);
        return 0;
    } catch (const std::exception& e) {
        errors << "tansy: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace tansy
