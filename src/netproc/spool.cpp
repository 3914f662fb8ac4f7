/*
 * Empties the spool folder of queries and replies already sent: the attachments of unsent messages
 * are gathered once, and each spooled query or reply not among them is deleted.
 */
#include "netproc/spool.h"

#include "formats/door_files.h"
#include "netproc/file_moves.h"
#include "platform/files.h"

namespace tansy {
namespace fs = std::filesystem;

void RemoveSentFiles(RunContext& run) {
    const Folders& folders = run.folders;
    std::error_code error;
    if (!fs::is_directory(folders.netmail, error)) return;
    const auto attached = UnsentAttachments(folders.netmail);
    for (const std::string& name :
         platform::FindFiles(folders.spool, "*", platform::EntryKind::kRegularFilesOnly)) {
        // Other files live here too, such as the name counter, and must survive the clean-up.
        if (!platform::WildcardMatch(formats::kQueryPattern, name) &&
            !platform::WildcardMatch(formats::kReplyPattern, name)) {
            continue;
        }
        const fs::path path = folders.spool / name;
        // Compared as the text of the full path.
        if (attached.contains(path.string())) continue;
        RemoveFile(path);
        run.console.Line("Removed " + name + " from " + folders.spool.string() + ": sent",
                         kFileColour);
    }
}

}  // namespace tansy
