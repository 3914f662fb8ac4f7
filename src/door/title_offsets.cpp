/*
 * Remembers where title lines stand in one file, so that a later lookup can seek to them. Follow
 * ties the notes to the file's size and time and has to come before Pass and Find for that file;
 * Pass extends the covered stretch line by line, and Find compares hashes before asking the caller
 * to confirm.
 */
#include "door/title_offsets.h"

#include <string>
#include <system_error>

#include "text/trim.h"

namespace salvia {
namespace {

std::uint64_t HashOf(std::string_view title) {
    return std::hash<std::string_view>{}(title);
}

}  // namespace

void TitleOffsets::Follow(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
    if (!error && size == size_ && modified == modified_) return;
    notes_.clear();
    known_ = 0;
    size_ = error ? 0 : size;
    modified_ = error ? std::filesystem::file_time_type{} : modified;
}

void TitleOffsets::Pass(std::uint64_t offset, std::uint64_t end, std::string_view line,
                        bool isTitle) {
    // With known_ at 120, a line at 300 is passed over because a title between them may be unseen,
    // and a line at 0 because it is already covered.
    if (offset != known_) return;
    if (isTitle) {
        // Returning before known_ moves keeps Known() at the first title left out, so a search
        // resumed there still meets it.
        if (notes_.size() >= kMaxTitles) return;  // the notes end here
        notes_.push_back({HashOf(text::TrimRight(line)), offset});
    }
    known_ = end;
}

std::optional<std::uint64_t> TitleOffsets::Find(
    std::string_view title, const std::function<bool(std::uint64_t)>& isTitleAt) const {
    const std::uint64_t hash = HashOf(text::TrimRight(title));
    for (const Note& note : notes_) {
        if (note.hash == hash && isTitleAt(note.offset)) return note.offset;
    }
    return std::nullopt;
}

}  // namespace salvia
