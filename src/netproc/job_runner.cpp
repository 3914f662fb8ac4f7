#include "netproc/job_runner.h"

#include <algorithm>
#include <optional>

#include "formats/query_file.h"
#include "netproc/file_moves.h"
#include "netproc/publish.h"
#include "platform/files.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& path) {
    return IdentityOf(path).has_value();
}

MessageKind MessageKindOf(const Job& job) {
    return job.kind == JobKind::kSend ? MessageKind::kQuery : MessageKind::kReply;
}

std::string_view ExtensionOf(const Job& job) {
    return job.kind == JobKind::kSend ? formats::kQueryExtension : formats::kReplyExtension;
}

}  // namespace

const fs::path& JobRunner::FolderOf(const Job& job) const {
    return job.kind == JobKind::kMoveIn ? run_.folders.door : run_.folders.spool;
}

fs::path JobRunner::SourceOf(const Job& job) const {
    return (job.kind == JobKind::kSend ? run_.folders.work : run_.folders.inbound) / job.source;
}

void JobRunner::Sync(const std::vector<fs::path>& folders) {
    platform::SyncFolders(folders);
}

void JobRunner::Plan(std::vector<Job>& jobs, const JobHeading& heading) {
    if (jobs.empty()) return;
    // The counter is past the jobs' names, and their temporaries are on disk, before the
    // journal names them.
    run_.names.Save();
    Sync({run_.folders.spool, run_.folders.door});
    for (Job& job : jobs) {
        journal_.Plan(job);
        job.planned = true;
    }
    journal_.Sync();
    CarryOut(jobs, heading);
}

void JobRunner::Finish(std::vector<Job>& jobs, const JobHeading& heading) {
    CarryOut(jobs, heading);
}

void JobRunner::CarryOut(std::vector<Job>& jobs, const JobHeading& heading) {
    for (Job& job : jobs) {
        if (!job.done) PlaceFiles(job);
    }
    for (Job& job : jobs) {
        if (!job.done) PrepareMessages(job);
    }
    // Moves of replies write no netmail, and run while its folder is missing.
    const bool messages = std::any_of(jobs.begin(), jobs.end(), [](const Job& job) {
        return !job.done && job.kind != JobKind::kMoveIn;
    });
    std::vector<fs::path> written{run_.folders.spool, run_.folders.door, run_.folders.work};
    if (messages) written.push_back(run_.folders.netmail);
    // The files in place and the messages' bytes on disk before the journal says they are
    // written: a message is never put in place attaching a file that a crash could undo.
    Sync(written);
    journal_.Sync();
    for (Job& job : jobs) {
        if (job.done) continue;
        heading(job);
        PublishMessages(job);
    }
    // The messages in place on disk before the queries they answer are deleted.
    if (messages) Sync({run_.folders.netmail});
    for (Job& job : jobs) {
        if (job.done) continue;
        RemoveSource(job);
        journal_.Done(job.id);
        job.done = true;
    }
}

void JobRunner::PlaceFiles(Job& job) {
    for (std::size_t n = 0; n < job.attachments.size(); ++n)
        PlaceFile(job, n);
}

void JobRunner::PlaceFile(Job& job, std::size_t n) {
    Attachment& file = job.attachments[n];
    const fs::path& folder = FolderOf(job);
    // A temporary that is gone was put in place by an earlier try.
    if (!Exists(folder / file.temporary)) return;
    std::optional<formats::TakenNames> taken;
    while (!platform::PlaceNoReplace(folder / file.temporary, folder / file.name)) {
        // The name was taken after it was chosen: the file gets the next free one, recorded
        // before it is used (a file that travels gets the board's next name, and the counter
        // is saved past it first).
        if (!taken) taken.emplace(folder);
        if (job.kind == JobKind::kMoveIn) {
            file.name = taken->FreeName(run_.clock.Now(), ExtensionOf(job));
            taken->Add(file.name);
        } else {
            file.name = run_.names.Next(*taken, ExtensionOf(job));
            run_.names.Save();
        }
        journal_.Rename(job.id, n, file.name);
        journal_.Sync();
    }
}

void JobRunner::PrepareMessages(Job& job) {
    if (job.kind == JobKind::kMoveIn) return;
    const fs::path& folder = FolderOf(job);
    for (std::size_t n = 0; n < job.attachments.size(); ++n) {
        Attachment& file = job.attachments[n];
        for (std::size_t d = 0; d < file.to.size(); ++d) {
            if (!file.messages[d].empty()) continue;
            file.messages[d] =
                run_.netmail.PrepareMessage(folder / file.name, MessageKindOf(job), file.to[d]);
            journal_.Message(job.id, n, d, file.messages[d]);
        }
    }
}

void JobRunner::PublishMessages(Job& job) {
    const fs::path& folder = FolderOf(job);
    for (Attachment& file : job.attachments) {
        for (std::size_t d = 0; d < file.to.size(); ++d) {
            const std::string& temporary = file.messages[d];
            // A temporary that is gone was put in place by an earlier try.
            if (temporary.empty() || !Exists(run_.folders.netmail / temporary)) continue;
            run_.netmail.PublishMessage(temporary, folder / file.name, file.to[d]);
        }
    }
}

void JobRunner::RemoveSource(Job& job) {
    // The source goes while it is still the file the job read.
    if (!job.sourceIdentity) return;
    const fs::path source = SourceOf(job);
    if (IdentityOf(source) == job.sourceIdentity) RemoveFile(source);
}

}  // namespace tansy
