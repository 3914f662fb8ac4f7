#pragma once
// Carries out planned jobs, for a run and for the run after a crash alike. The steps, each
// over every job given, in this order, with the flushes between them that keep the order on
// disk as well:
//   1. record the new jobs in the journal       (the name counter saved and their
//                                                temporaries flushed first)
//   2. the jobs' files put in place (in the spool folder, or the door's directory)
//   3. a message prepared for every destination of every file      (flushed, then recorded)
//   4. the messages put in place                                    (flushed)
//   5. the jobs' sources removed (the sent or answered queries, the copied replies)
// Every step looks at what is there before it acts, so a step done again after a crash does
// nothing twice: a temporary that is gone was put in place.

#include <functional>
#include <vector>

#include "netproc/jobs.h"
#include "netproc/journal.h"
#include "netproc/run_context.h"

namespace tansy {

// Shows what a job is about before its messages: called once per job, in step 4.
using JobHeading = std::function<void(const Job&)>;

class JobRunner {
  public:
    explicit JobRunner(RunContext& run) : run_(run), journal_(run.journal) {}

    // Records the jobs (planned here) and carries them out.
    void Plan(std::vector<Job>& jobs, const JobHeading& heading);

    // Carries out jobs that the journal holds planned, finishing what a run began.
    void Finish(std::vector<Job>& jobs, const JobHeading& heading);

    // The folder a job's files go to.
    const std::filesystem::path& FolderOf(const Job& job) const;
    // The path of a job's source.
    std::filesystem::path SourceOf(const Job& job) const;

  private:
    void CarryOut(std::vector<Job>& jobs, const JobHeading& heading);
    void PlaceFiles(Job& job);
    void PlaceFile(Job& job, std::size_t n);
    void PrepareMessages(Job& job);
    void PublishMessages(Job& job);
    void RemoveSource(Job& job);
    void Sync(const std::vector<std::filesystem::path>& folders);

    RunContext& run_;
    Journal& journal_;
};

}  // namespace tansy
