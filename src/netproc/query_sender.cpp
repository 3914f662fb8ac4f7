#include "netproc/query_sender.h"

#include "formats/door_files.h"
#include "formats/query_file.h"
#include "netproc/file_moves.h"
#include "netproc/job_runner.h"
#include "netproc/journal.h"
#include "netproc/publish.h"
#include "netproc/travel_names.h"
#include "platform/files.h"

namespace tansy {
namespace {

// A query the door wrote is eight short lines.
constexpr std::size_t kMaxOutgoingQueryBytes = 64 * 1024;

// The boards of node.dat but this one: a node list copied from a member's often lists the
// board itself, which would only ask itself and refuse the question on arrival.
std::vector<Destination> OtherBoards(RunContext& run) {
    std::vector<Destination> others;
    for (const Destination& board : *run.boards) {
        if (board.address != run.config.origin) others.push_back(board);
    }
    if (others.size() != run.boards->size()) {
        run.console.Line("node.dat lists this board's own address " + FullText(run.config.origin) +
                             ": no query is sent there",
                         kRefusalColour);
    }
    return others;
}

}  // namespace

void SendQueries(RunContext& run) {
    const Folders& folders = run.folders;
    const std::vector<std::string> names =
        platform::FindFiles(folders.work, formats::kQueryPattern);
    if (names.empty()) return;
    const std::vector<Destination> boards = OtherBoards(run);
    formats::TakenNames spooled(folders.spool);
    std::vector<Job> jobs;
    for (const std::string& name : names) {
        const std::filesystem::path path = folders.work / name;
        if (!IsRegularFile(path)) {
            run.console.Line(name, kFileColour);
            run.console.Line("Skipped " + name + ": not a regular file", kRefusalColour);
            continue;
        }
        if (boards.empty()) {
            run.console.Line(name, kFileColour);
            continue;
        }
        // One copy in the spool folder per board, each under a name of its own: the tosser
        // copies an attached file into its outbound under its base name and sends that copy
        // once, so messages to several boards must not attach one file; and the door's name
        // is made from the time, which other boards' doors share.
        Job job;
        job.id = run.journal.NewJobId();
        job.kind = JobKind::kSend;
        job.source = name;
        job.sourceIdentity = IdentityOf(path);
        const auto bytes = ReadFilePrefix(path, kMaxOutgoingQueryBytes);
        if (!bytes || IdentityOf(path) != job.sourceIdentity) continue;  // changed meanwhile
        for (const Destination& board : boards) {
            Attachment file;
            file.name = run.names.Next(spooled, formats::kQueryExtension);
            file.temporary = WriteTemporary(folders.spool, *bytes);
            file.to = {board};
            file.messages.resize(1);
            job.attachments.push_back(std::move(file));
        }
        jobs.push_back(std::move(job));
    }
    JobRunner(run).Plan(jobs, [&](const Job& job) { run.console.Line(job.source, kFileColour); });
}

}  // namespace tansy
