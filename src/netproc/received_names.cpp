/*
 * Remembers which travelling files were taken in, so that a second copy can be recognised and
 * deleted. The constructor loads the saved list; DropIfTakenBefore then hashes an arriving file
 * and asks Seen, and either deletes the file or notes it through Arrived. An entry moves from
 * arrived_ to entries_ in Taken, and Save writes only entries_. A file that arrived but was not
 * reported with Taken is therefore unknown again in the next run.
 */
#include "netproc/received_names.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "netproc/file_moves.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "text/casing.h"

namespace tansy {

namespace fs = std::filesystem;

namespace {

// A line is some 60 bytes.
constexpr std::size_t kMaxListBytes = kMaxEntries * 80;
// Queries and replies are a few kilobytes at most.
constexpr std::size_t kMaxCheckedBytes = 1024 * 1024;

std::int64_t MinuteOf(const text::CivilTime& t) {
    return text::DaysFromCivil(t.year, t.month, t.day) * 24 * 60 + text::MinuteOfDay(t);
}

// The whole word must be a number: "12x", an empty word and a value too large for Number all give
// false. On overflow value keeps what it held.
template <typename Number>
bool ReadNumber(std::string_view word, Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

}  // namespace

FileBytes BytesOf(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would change the hash. Hashes are kept on disk between runs, so a change to this
        // calculation would make the saved entries match nothing.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return {bytes.size(), hash};
}

// Cuts one numeric suffix at most: "ab12.slv.3" and "ab12.slv" both give "AB12.SLV", while
// "a.slv.2.3" gives "A.SLV.2". A name ending in a bare dot is not cut.
std::string SentName(std::string_view arrivedName) {
    const std::size_t dot = arrivedName.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < arrivedName.size() &&
        std::all_of(arrivedName.begin() + static_cast<std::ptrdiff_t>(dot + 1), arrivedName.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        arrivedName = arrivedName.substr(0, dot);
    }
    return text::ToUpper(arrivedName);
}

ReceivedNames::ReceivedNames(const fs::path& spool, const text::CivilTime& now)
    : path_(spool / kReceivedName), minute_(MinuteOf(now)) {
    std::string bytes;
    try {
        bytes = platform::ReadBoundedFile(path_, kMaxListBytes);
    } catch (const std::system_error&) {
        return;  // none yet, or not one tansy wrote: nothing taken is known
    }
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, size, hash, minute;
        Entry entry;
        // A line that fails any of these checks is skipped by itself and the lines after it still
        // count. Words after the fourth are ignored.
        if (!(words >> name >> size >> hash >> minute) || !ReadNumber(size, entry.bytes.size) ||
            hash.size() != 16 || !ReadNumber(hash, entry.bytes.hash, 16) ||
            !ReadNumber(minute, entry.minute)) {
            continue;
        }
        // Kept for kKeepMinutes; one from a clock set ahead since is kept too, as one of now.
        if (entry.minute < minute_ - kKeepMinutes) continue;
        entry.name = std::move(name);
        entries_.push_back(std::move(entry));
    }
    // New entries are added at the back, so the front holds the oldest.
    while (entries_.size() > kMaxEntries)
        entries_.pop_front();
}

bool ReceivedNames::Seen(std::string_view arrivedName, const FileBytes& bytes) const {
    const std::string name = SentName(arrivedName);
    const auto same = [&](const Entry& entry) {
        return entry.bytes == bytes && entry.name == name;
    };
    return std::any_of(entries_.begin(), entries_.end(), same) ||
           std::any_of(arrived_.begin(), arrived_.end(),
                       [&](const auto& arrived) { return same(arrived.second); });
}

void ReceivedNames::Arrived(std::string_view arrivedName, const FileBytes& bytes) {
    // The pair's first part keeps the name exactly as it arrived, for Taken to find; the entry
    // holds the sent name, for Seen to compare. Its minute is the one given to the constructor,
    // not the moment of arrival.
    arrived_.emplace_back(std::string(arrivedName), Entry{SentName(arrivedName), bytes, minute_});
}

void ReceivedNames::Taken(std::string_view arrivedName) {
    const auto found = std::find_if(arrived_.begin(), arrived_.end(), [&](const auto& arrived) {
        return arrived.first == arrivedName;
    });
    // A name that was not noted is ignored, as happens for a file DropIfTakenBefore could not
    // read.
    if (found == arrived_.end()) return;
    entries_.push_back(found->second);
    arrived_.erase(found);
    while (entries_.size() > kMaxEntries)
        entries_.pop_front();
    unsaved_ = true;
}

void ReceivedNames::Save() {
    // Entries the constructor dropped as too old do not count as a change, so they stay in the
    // file until a Taken leads to a rewrite.
    if (!unsaved_) return;
    std::string bytes;
    for (const Entry& entry : entries_) {
        char hash[17];
        // Padding with zeros gives the 16 digits the constructor insists on; the 17th char is the
        // terminating zero.
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(entry.bytes.hash));
        bytes += entry.name + ' ' + std::to_string(entry.bytes.size) + ' ' + hash + ' ' +
                 std::to_string(entry.minute) + '\n';
    }
    platform::ReplaceFile(path_, bytes);
    // Reached only when the replacement did not throw, so after a failure a later Save tries
    // again.
    unsaved_ = false;
}

bool DropIfTakenBefore(RunContext& run, const fs::path& path, std::string_view arrivedName) {
    ReceivedNames& received = run.received;
    FileBytes bytes;
    try {
        bytes = BytesOf(platform::ReadBoundedFile(path, kMaxCheckedBytes));
    } catch (const std::system_error&) {
        return false;  // the caller's own reading says what is wrong with it
    }
    if (received.Seen(arrivedName, bytes)) {
        RemoveFile(path);
        run.console.Line(
            "Dropped " + std::string(arrivedName) + ": a copy of a file taken in before; deleted",
            kRefusalColour);
        return true;
    }
    received.Arrived(arrivedName, bytes);
    return false;
}

}  // namespace tansy
