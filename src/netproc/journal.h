#pragma once
// The run's journal, tansy.jnl in the spool folder: one line per step of the run's jobs, so
// that a run cut short (killed, a power cut, a full disk) is finished by the next one, with
// nothing lost and nothing sent twice. The journal is empty after every whole run. It is
// also the run's lock: a second run on the same spool folder is refused while one holds it.
//
//   job <id> <send|answer|move-in> <source> <identity>  a job begins (the identity of a
//                                                   source it removes at its end)
//   file <id> <n> <temporary> <name>                its n-th file
//   to <id> <n> <zone> <net> <node> <point>         a destination of that file, as written
//   planned <id>                                    the job is recorded whole
//   name <id> <n> <name>                            the file's name was taken: it gets this one
//   msg <id> <n> <d> <temporary>                    the message to destination d is written
//   done <id>                                       the job is finished
//
// Fields are separated by one blank; bytes below 33, above 126 and "%" are written as %XX,
// an empty field as "-" (and a field that is "-" as %2D). A last line without its line end
// was cut by a crash and is not read.

#include <filesystem>
#include <string>
#include <vector>

#include "netproc/jobs.h"
#include "platform/descriptor.h"

namespace tansy {

inline constexpr const char* kJournalName = "tansy.jnl";

// No run writes a journal this large (a line is some 80 bytes; a million replies in one
// run would take a fifth of it): a larger one is refused rather than read.
inline constexpr std::size_t kMaxJournalBytes = 256 * 1024 * 1024;

class Journal {
  public:
    // Opens the journal at path, creating it, and locks it. Throws RunError when another
    // run holds the lock, std::system_error when it cannot be opened.
    explicit Journal(std::filesystem::path path);
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The jobs recorded, in the order they began; a last line cut by a crash is dropped from
    // the file. Throws RunError for a journal that holds lines no run writes.
    std::vector<Job> Read();

    // A number for a new job, unused in the journal.
    int NewJobId() { return nextId_++; }

    // Lines are kept until Sync().
    void Plan(const Job& job);  // job, file, to and planned lines
    void Rename(int id, std::size_t file, const std::string& name);
    void Message(int id, std::size_t file, std::size_t destination, const std::string& temporary);
    void Done(int id);

    // Writes the kept lines and flushes the journal to disk.
    void Sync();
    // Empties the journal, on disk: the run is whole.
    void Clear();

    const std::filesystem::path& Path() const { return path_; }

  private:
    void Add(std::initializer_list<std::string> fields);

    std::filesystem::path path_;
    platform::Descriptor fd_;
    std::string pending_;
    int nextId_ = 1;
};

// A field as the journal writes it, and back.
std::string EncodeField(std::string_view field);
std::string DecodeField(std::string_view field);

}  // namespace tansy
