#include "netproc/query_sender.h"

#include <optional>

#include "formats/query_file.h"
#include "netproc/file_moves.h"
#include "netproc/names.h"
#include "netproc/node_list.h"
#include "platform/files.h"

namespace tansy {

void SendQuery(const std::string& fileName, const std::vector<Destination>& boards,
               RunContext& run) {
    if (boards.empty()) return;
    const Folders& folders = run.folders;
    const std::string spooled = MoveUnderFreeName(folders.work / fileName, folders.spool, fileName,
                                                  formats::kQueryExtension, run.clock.Now());
    if (spooled != fileName) {
        run.console.Line(fileName + " waits in the spool folder as " + spooled, kFileColour);
    }
    for (const Destination& board : boards) {
        run.netmail.WriteNetMsg(folders.spool / spooled, MessageKind::kQuery, board);
    }
}

void SendQueries(RunContext& run) {
    std::optional<std::vector<Destination>> boards;
    for (const std::string& name : platform::FindFiles(run.folders.work, "*.SLV")) {
        run.console.Line(name, kFileColour);
        if (!IsRegularFile(run.folders.work / name)) {
            run.console.Line("Skipped " + name + ": not a regular file", kRefusalColour);
            continue;
        }
        if (!boards) boards = ReadNodeList(platform::FindPath(run.folders.work, kNodeListName));
        SendQuery(name, *boards, run);
    }
}

}  // namespace tansy
