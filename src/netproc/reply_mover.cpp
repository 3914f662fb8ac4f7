#include "netproc/reply_mover.h"

#include <algorithm>
#include <string>

#include "formats/query_file.h"
#include "netproc/file_moves.h"
#include "netproc/job_runner.h"
#include "netproc/journal.h"
#include "netproc/names.h"
#include "netproc/publish.h"
#include "netproc/received_names.h"
#include "platform/files.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

bool IsReplyText(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && c != '\r' && c != '\n' && c != '\t') || byte == 127;
    });
}

// Why the file at path cannot be a reply, or nothing when it can.
std::optional<std::string> ReplyFault(const std::string& bytes) {
    if (bytes.size() > kMaxReplyBytes) {
        return "larger than " + std::to_string(kMaxReplyBytes / 1024) + " KB";
    }
    if (!IsReplyText(bytes)) return "it holds control characters";
    return std::nullopt;
}

void ShowMoved(RunContext& run, const std::string& name, const std::string& moved) {
    run.console.Line(moved == name ? "Moved " + name : "Moved " + name + " as " + moved,
                     kFileColour);
}

}  // namespace

void MoveRepliesIn(RunContext& run) {
    const Folders& folders = run.folders;
    // An inbound folder that is the door's directory already holds its replies where the
    // door looks for them.
    std::error_code error;
    if (fs::equivalent(folders.inbound, folders.door, error)) return;
    formats::TakenNames taken(folders.door);
    const bool oneFileSystem = SameFileSystem(folders.inbound, folders.door);
    std::vector<Job> copies;
    for (const std::string& name : platform::FindFiles(folders.inbound, "*")) {
        if (!IsArrivedName(name, formats::kReplyExtension)) continue;
        const fs::path path = folders.inbound / name;
        if (DropIfTakenBefore(run, path, name)) continue;
        const auto identity = IdentityOf(path);
        const auto bytes = ReadFilePrefix(path, kMaxReplyBytes + 1);
        if (!bytes || !identity) {
            run.console.Line("Skipped " + name + ": not a regular file", kRefusalColour);
            continue;
        }
        if (const auto fault = ReplyFault(*bytes)) {
            RemoveFile(path);
            run.console.Line("Refused " + name + ": " + *fault + "; deleted", kRefusalColour);
            continue;
        }
        if (oneFileSystem) {
            // One rename: the reply is in the inbound or in the door's directory, whole.
            const std::string moved =
                MoveUnderFreeName(path, taken, name, formats::kReplyExtension, run.clock.Now());
            ShowMoved(run, name, moved);
            run.received.Taken(name);
            continue;
        }
        // Across file systems: copied whole, put in place, and the arrived file removed, as
        // a job the next run finishes should this one be cut short.
        Job job;
        job.id = run.journal.NewJobId();
        job.kind = JobKind::kMoveIn;
        job.source = name;
        job.sourceIdentity = identity;
        job.attachments.push_back(
            {.temporary = WriteTemporary(folders.door, *bytes),
             .name = ChooseName(taken, name, formats::kReplyExtension, run.clock.Now()),
             .to = {},
             .messages = {}});
        copies.push_back(std::move(job));
    }
    JobRunner(run).Plan(
        copies, [&](const Job& job) { ShowMoved(run, job.source, job.attachments.front().name); });
    // Only now: a crash before this moves a copy in again, never loses a reply.
    for (const Job& job : copies)
        run.received.Taken(job.source);
    run.received.Save();
}

}  // namespace tansy
