/*
 * Turns the steps of jobs into text lines at the end of one file, and turns those lines back into
 * jobs when the next run starts. Plan(), Rename(), Message() and Done() pass through Add(), which
 * gathers encoded lines in pending_; a step is on disk only once Sync() has returned. Read()
 * splits and decodes each line and feeds it to Replay, whose rules mirror the order in which
 * Plan() writes. It also moves nextId_ past the ids found, so it has to come before NewJobId()
 * while old lines remain. The descriptor that is written to also holds the lock.
 */
#include "netproc/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <system_error>

#include "netproc/run_error.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Upper case only, and used both ways: DecodeField() finds digits here by position, so "%2d" is
// not decoded but kept as it stands.
constexpr std::string_view kHex = "0123456789ABCDEF";

// The fields are views into line and live no longer than its bytes. Two blanks in a row give an
// empty field between them, a blank at the end gives none, and an empty line gives no fields at
// all, which Replay refuses.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        fields.push_back(line.substr(0, blank));
        // Has to come before the cut below: npos + 1 is 0, so nothing would be removed and the
        // loop would not end.
        if (blank == std::string_view::npos) break;
        line.remove_prefix(blank + 1);
    }
    return fields;
}

// The whole text must be the number: "", "12x", "+5" and a value too large for Number are all
// refused.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Four numbers joined by colons, such as "2:77:1200:99", which EncodeField() leaves unchanged. A
// job without an identity gives an empty field, written as "-".
std::string IdentityField(const std::optional<FileIdentity>& identity) {
    if (!identity) return "";
    return std::to_string(identity->device) + ":" + std::to_string(identity->inode) + ":" +
           std::to_string(identity->size) + ":" + std::to_string(identity->modifiedNanoseconds);
}

// Empty text is valid and leaves identity unset. Otherwise exactly four numbers are needed, and
// identity is assigned only after all of them were read.
bool ParseIdentity(std::string_view text, std::optional<FileIdentity>& identity) {
    if (text.empty()) return true;
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    FileIdentity id;
    if (parts.size() != 4 || !ParseNumber(parts[0], id.device) ||
        !ParseNumber(parts[1], id.inode) || !ParseNumber(parts[2], id.size) ||
        !ParseNumber(parts[3], id.modifiedNanoseconds)) {
        return false;
    }
    identity = id;
    return true;
}

// Reads the journal's lines into jobs; false on a line no run writes.
class Replay {
  public:
    // Takes one line's decoded fields. Each verb needs its exact number of fields, and a job's own
    // line must come before every other line with its id.
    bool Line(const std::vector<std::string>& f) {
        if (f.empty()) return false;
        const std::string& verb = f[0];
        int id = 0;
        if (f.size() < 2 || !ParseNumber(std::string_view(f[1]), id)) return false;
        if (verb == "job") {
            if (f.size() != 5 || byId_.contains(id)) return false;
            Job job;
            job.id = id;
            if (f[2] == "send") {
                job.kind = JobKind::kSend;
            } else if (f[2] == "answer") {
                job.kind = JobKind::kAnswer;
            } else if (f[2] == "move-in") {
                job.kind = JobKind::kMoveIn;
            } else {
                return false;
            }
            job.source = f[3];
            if (!ParseIdentity(f[4], job.sourceIdentity)) return false;
            // Set before the push, so it is the place the job is about to get. An index stays
            // right when the vector grows and moves its jobs; a pointer would not.
            byId_[id] = jobs_.size();
            jobs_.push_back(std::move(job));
            return true;
        }
        Job* job = Find(id);
        if (job == nullptr) return false;
        // The assignment sets the flag and also yields the true that reports an accepted line.
        if (verb == "planned" && f.size() == 2) return job->planned = true;
        if (verb == "done" && f.size() == 2) return job->done = true;
        std::size_t n = 0;
        if (f.size() < 3 || !ParseNumber(std::string_view(f[2]), n)) return false;
        // Files must come as 0, 1, 2 and so on: n has to equal the number already read, so a gap
        // or a repeat is refused.
        if (verb == "file" && f.size() == 5 && n == job->attachments.size()) {
            Attachment file;
            file.temporary = f[3];
            file.name = f[4];
            job->attachments.push_back(std::move(file));
            return true;
        }
        if (n >= job->attachments.size()) return false;
        Attachment& file = job->attachments[n];
        if (verb == "to" && f.size() == 7) {
            Destination to;
            // In the order of the fields f[3] to f[6], so that one index serves the text and the
            // number alike.
            std::int16_t* numbers[] = {&to.address.zone, &to.address.net, &to.address.node,
                                       &to.address.point};
            for (std::size_t i = 0; i < 4; ++i) {
                to.text[i] = f[3 + i];
                const auto number = ReadNumber(to.text[i]);
                if (!number) return false;
                *numbers[i] = *number;
            }
            file.to.push_back(std::move(to));
            // Grows together with to, so that messages[d] belongs to to[d]. It stays empty until a
            // msg line names the temporary.
            file.messages.emplace_back();
            return true;
        }
        // A later name line replaces an earlier one, so the last name recorded counts.
        if (verb == "name" && f.size() == 4) {
            file.name = f[3];
            return true;
        }
        std::size_t d = 0;
        if (verb == "msg" && f.size() == 5 && ParseNumber(std::string_view(f[3]), d) &&
            d < file.messages.size()) {
            file.messages[d] = f[4];
            return true;
        }
        return false;
    }

    // Moves the jobs out while byId_ keeps its indices, so no line may be given after this.
    std::vector<Job> Take() { return std::move(jobs_); }

  private:
    // The pointer holds only until the next job is added, as that may move the jobs.
    Job* Find(int id) {
        const auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : &jobs_[it->second];
    }
    std::vector<Job> jobs_;
    std::map<int, std::size_t> byId_;
};

}  // namespace

// Blanks and line ends never appear raw in the result, which is what lets Read() split first and
// decode afterwards. "a b%" becomes "a%20b%25".
std::string EncodeField(std::string_view field) {
    if (field.empty()) return "-";
    if (field == "-") return "%2D";
    std::string encoded;
    for (const char c : field) {
        // A plain char may be negative for bytes above 127, which would spoil both the range test
        // and the indices into kHex. As unsigned, byte 0xE9 gives digits 14 and 9, so "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 33 || byte > 126 || c == '%') {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string DecodeField(std::string_view field) {
    if (field == "-") return "";
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A "%" without two digits of kHex after it is copied as it is.
        if (field[i] == '%' && i + 2 < field.size()) {
            const std::size_t high = kHex.find(field[i + 1]);
            const std::size_t low = kHex.find(field[i + 2]);
            if (high != std::string_view::npos && low != std::string_view::npos) {
                decoded += static_cast<char>(high << 4 | low);
                i += 2;
                continue;
            }
        }
        decoded += field[i];
    }
    return decoded;
}

Journal::Journal(fs::path path) : path_(std::move(path)) {
    // There is no O_TRUNC, as the lines of a run cut short must survive the open. O_NOFOLLOW
    // refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on something that is no
    // regular file, which the next check turns away.
    fd_.Reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd_) Fail(errno, "cannot open the journal", path_);
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(EINVAL, "the journal is no regular file:", path_);
    }
    // LOCK_NB makes a second run fail at once instead of waiting. The system drops the lock when
    // the descriptor is closed, also when the process dies, so a crash leaves no stale lock.
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            throw RunError("another tansy run is working in " + path_.parent_path().string() +
                           " (it holds " + path_.string() + "); this run leaves it alone");
        }
        Fail(error, "cannot lock the journal", path_);
    }
}

std::vector<Job> Journal::Read() {
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) Fail(errno, "cannot look at the journal", path_);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes) {
        throw RunError("the journal " + path_.string() + " is larger than " +
                       std::to_string(kMaxJournalBytes >> 20) +
                       " MB, which no run writes; move it away to start afresh");
    }
    const std::string bytes =
        platform::ReadUpTo(fd_, static_cast<std::size_t>(st.st_size), path_, 0);

    Replay replay;
    std::size_t start = 0;
    int number = 0;
    // start ends up just behind the last line end. For "a\nb\nc" it goes 0, 2, 4, and the cut
    // after the loop leaves 4 bytes.
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        ++number;
        std::vector<std::string> fields;
        for (const std::string_view field :
             SplitFields(std::string_view(bytes).substr(start, end - start))) {
            fields.push_back(DecodeField(field));
        }
        if (!replay.Line(fields)) {
            throw RunError("line " + std::to_string(number) + " of the journal " + path_.string() +
                           " is none that tansy writes; move it away to " + "start afresh");
        }
    }
    // What follows the last line end was cut by a crash; new lines start on a fresh line.
    if (start < bytes.size() && ::ftruncate(fd_.Get(), static_cast<off_t>(start)) != 0) {
        Fail(errno, "cannot mend the journal", path_);
    }
    std::vector<Job> jobs = replay.Take();
    // Ids 1 and 4 in the journal make 5 the next one; an empty journal leaves nextId_ as it was.
    for (const Job& job : jobs)
        nextId_ = std::max(nextId_, job.id + 1);
    return jobs;
}

void Journal::Add(std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& field : fields) {
        if (!first) pending_ += ' ';
        pending_ += EncodeField(field);
        first = false;
    }
    pending_ += '\n';
}

// Replay depends on this order: the job first, each file before its destinations.
void Journal::Plan(const Job& job) {
    const std::string id = std::to_string(job.id);
    Add({"job", id, KindName(job.kind), job.source, IdentityField(job.sourceIdentity)});
    for (std::size_t n = 0; n < job.attachments.size(); ++n) {
        const Attachment& file = job.attachments[n];
        const std::string index = std::to_string(n);
        Add({"file", id, index, file.temporary, file.name});
        for (const Destination& to : file.to)
            Add({"to", id, index, to.text[0], to.text[1], to.text[2], to.text[3]});
    }
    // Written last, so a job whose lines were cut off partway is read back with planned still
    // false.
    Add({"planned", id});
}

void Journal::Rename(int id, std::size_t file, const std::string& name) {
    Add({"name", std::to_string(id), std::to_string(file), name});
}

void Journal::Message(int id, std::size_t file, std::size_t destination,
                      const std::string& temporary) {
    Add({"msg", std::to_string(id), std::to_string(file), std::to_string(destination), temporary});
}

void Journal::Done(int id) {
    Add({"done", std::to_string(id)});
}

// Appends at the end of the file, wherever the last read or write left off. The flush happens even
// when no lines are waiting.
void Journal::Sync() {
    if (!pending_.empty()) {
        const off_t end = ::lseek(fd_.Get(), 0, SEEK_END);
        if (end < 0) Fail(errno, "cannot write the journal", path_);
        platform::WriteFully(fd_, pending_, path_, static_cast<std::uint64_t>(end));
        pending_.clear();
    }
    if (::fdatasync(fd_.Get()) != 0) Fail(errno, "cannot flush the journal", path_);
}

// Drops lines not yet written as well, and numbering starts again at 1, which is possible because
// no old id is left in the file.
void Journal::Clear() {
    pending_.clear();
    nextId_ = 1;
    if (::ftruncate(fd_.Get(), 0) != 0 || ::fdatasync(fd_.Get()) != 0) {
        Fail(errno, "cannot empty the journal", path_);
    }
}

// Replay::Line() compares against these same words, so a change here must be made there too, and
// journals already on disk hold the old ones.
const char* KindName(JobKind kind) {
    switch (kind) {
        case JobKind::kSend:
            return "send";
        case JobKind::kAnswer:
            return "answer";
        case JobKind::kMoveIn:
            return "move-in";
    }
    return "send";
}

}  // namespace tansy
