#include "netproc/query_sender.h"

#include "formats/query_file.h"
#include "netproc/file_moves.h"
#include "netproc/job_runner.h"
#include "netproc/journal.h"
#include "netproc/names.h"
#include "netproc/publish.h"
#include "platform/files.h"

namespace tansy {
namespace {

// A query the door wrote is eight short lines.
constexpr std::size_t kMaxOutgoingQueryBytes = 64 * 1024;

}  // namespace

void SendQueries(RunContext& run) {
    const Folders& folders = run.folders;
    const std::vector<std::string> names = platform::FindFiles(folders.work, "*.SLV");
    if (names.empty()) return;
    const std::vector<Destination>& boards = *run.boards;
    formats::TakenNames spooled(folders.spool);
    const bool oneFileSystem = SameFileSystem(folders.work, folders.spool);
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
        Job job;
        job.id = run.journal.NewJobId();
        job.kind = JobKind::kSend;
        job.source = name;
        Attachment file;
        file.name = IsPlainDosName(name, formats::kQueryExtension) && !spooled.Contains(name)
                        ? name
                        : spooled.FreeName(run.clock.Now(), formats::kQueryExtension);
        spooled.Add(file.name);
        if (!oneFileSystem) {
            // Across file systems the query is copied, and removed once it has been sent.
            job.sourceIdentity = IdentityOf(path);
            const auto bytes = ReadFilePrefix(path, kMaxOutgoingQueryBytes);
            if (!bytes || IdentityOf(path) != job.sourceIdentity) continue;  // changed meanwhile
            file.temporary = WriteTemporary(folders.spool, *bytes);
        }
        file.to = boards;
        file.messages.resize(boards.size());
        job.attachments.push_back(std::move(file));
        jobs.push_back(std::move(job));
    }
    JobRunner(run).Plan(jobs, [&](const Job& job) {
        run.console.Line(job.source, kFileColour);
        const std::string& spooledAs = job.attachments.front().name;
        if (spooledAs != job.source) {
            run.console.Line(job.source + " waits in the spool folder as " + spooledAs,
                             kFileColour);
        }
    });
}

}  // namespace tansy
