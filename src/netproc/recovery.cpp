/*
 * Brings the journal's unfinished jobs to an end at the start of a run and clears away leftover
 * temporaries. RecoverCutShortRun hands the planned jobs to JobRunner, then sweeps the folders,
 * syncs them and empties the journal, in that order. RecoverMovesOfReplies finishes only the moves
 * of replies and leaves the journal uncleared, so that the other jobs can still be found later.
 */
#include "netproc/recovery.h"

#include <set>
#include <string>

#include "formats/query_file.h"
#include "netproc/job_runner.h"
#include "netproc/journal.h"
#include "netproc/publish.h"
#include "netproc/received_names.h"
#include "netproc/travel_names.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "platform/temporary_file.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

constexpr Colour kRecoveryColour{14, 0};

// Gives a phrase that fits after both "cut short during" and "cut short before" in the console
// lines. The return after the switch serves a kind that matches no case.
std::string Describe(const Job& job) {
    switch (job.kind) {
        case JobKind::kSend:
            return "the sending of " + job.source;
        case JobKind::kAnswer:
            return "the answer to " + job.source;
        case JobKind::kMoveIn:
            return "the move of the reply " + job.source;
    }
    return job.source;
}

// Counts one message per destination of each attachment: two attachments with one board each give
// 2, one attachment for three boards gives 3.
std::size_t MessagesOf(const Job& job) {
    std::size_t count = 0;
    for (const Attachment& file : job.attachments)
        count += file.to.size();
    return count;
}

// The numbers cover the whole job as planned, including what was already in place before the run
// was cut short; hence "in all".
void ShowFinished(RunContext& run, const Job& job) {
    run.console.Line("The last run was cut short during " + Describe(job) + ": finished (" +
                         std::to_string(job.attachments.size()) + " files, " +
                         std::to_string(MessagesOf(job)) + " messages in all)",
                     kRecoveryColour);
}

}  // namespace

void RecoverMovesOfReplies(RunContext& run) {
    std::vector<Job> moves;
    for (Job& job : run.journal.Read()) {
        // Jobs without a complete plan are passed over without a word here; RecoverCutShortRun
        // reports them once it runs.
        if (job.done || !job.planned) continue;
        if (job.kind != JobKind::kMoveIn) {
            run.console.Line("The last run was cut short during " + Describe(job) +
                                 ": it is finished once the netmail folder is there",
                             kRecoveryColour);
            continue;
        }
        moves.push_back(std::move(job));
    }
    JobRunner(run).Finish(moves, [&](const Job& job) { ShowFinished(run, job); });
}

void RecoverCutShortRun(RunContext& run) {
    std::vector<Job> jobs = run.journal.Read();
    std::vector<Job> unfinished;
    for (Job& job : jobs) {
        if (job.done) continue;
        if (!job.planned) {
            // Nothing is removed at this point: the job is merely left out of unfinished, so its
            // temporaries are no longer needed when the sweep below comes to them.
            run.console.Line("The last run was cut short before " + Describe(job) +
                                 " had begun: undone, it is done afresh",
                             kRecoveryColour);
            continue;
        }
        unfinished.push_back(std::move(job));
    }
    // This must come before the sweep, since a planned job may still need its temporaries to put
    // its files in place. If it throws, the journal is not cleared and the jobs remain on record.
    JobRunner(run).Finish(unfinished, [&](const Job& job) { ShowFinished(run, job); });

    const Folders& f = run.folders;
    // A set, so that a path serving in two roles, such as door and work, is swept and synced once.
    std::set<fs::path> folders{f.spool, f.netmail, f.door, f.work};
    for (const fs::path& folder : folders) {
        const std::size_t removed =
            platform::RemoveStaleTemporaries(TemporariesIn(folder), run.startedAt).size();
        if (removed > 0) {
            run.console.Line("Removed " + std::to_string(removed) +
                                 " temporary files that a run cut short left in " + folder.string(),
                             kRecoveryColour);
        }
    }
    // A door killed while it wrote a query left its temporary in the door's folder.
    const std::size_t queries =
        platform::RemoveStaleTemporaries(formats::QueryTemporaries(f.door), run.startedAt).size();
    if (queries > 0) {
        run.console.Line("Removed " + std::to_string(queries) +
                             " query temporary files that a door cut short left in " +
                             f.door.string(),
                         kRecoveryColour);
    }
    // A run killed while it saved its counter or its list of files taken in left that
    // file's temporary.
    for (const char* name : {kCounterName, kReceivedName})
        platform::RemoveStaleTemporaries(platform::SafeFileTemporaries(f.spool / name),
                                         run.startedAt);
    // The folders are synced before the journal is cleared. In the other order a power failure
    // could lose renames or deletions after the only record of them was gone.
    const std::vector<fs::path> all(folders.begin(), folders.end());
    platform::SyncFolders(all);
    run.journal.Clear();
}

}  // namespace tansy
