#pragma once
// Where a library's titles stand in it, noted as the reader passes them on its way through
// the file (for the index pages or a search), so that a title the caller names later is found
// by seeking to it instead of reading the library again from its start.
//
// The notes cover the file from its start up to Known(): every title line before that offset
// has been noted, so a title that is not among the notes can only stand further on, and a
// search resumes there. A title is noted by a hash of its text with trailing blanks removed;
// the reader checks the line at a noted offset before it trusts it (another title with the
// same hash, or a file changed on disk, then reads as no note). At most kMaxTitles are kept,
// 16 bytes each; past them the notes stop growing and searches read on from where they end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace salvia {

class TitleOffsets {
  public:
    static constexpr std::size_t kMaxTitles = 65536;

    // Starts the notes again when path is not the file they were made of (its size or its
    // modification time changed).
    void Follow(const std::filesystem::path& path);

    // A line read at offset, taking the bytes up to end (its line end included). Noted only
    // when it continues the stretch already known.
    void Pass(std::uint64_t offset, std::uint64_t end, std::string_view line, bool isTitle);

    // The offset of the first noted title whose text, trailing blanks removed, is title and
    // for which isTitleAt(offset) confirms it; nothing when no note confirms it.
    std::optional<std::uint64_t> Find(std::string_view title,
                                      const std::function<bool(std::uint64_t)>& isTitleAt) const;

    // Every title line before this offset has been noted.
    std::uint64_t Known() const { return known_; }

  private:
    struct Note {
        std::uint64_t hash;
        std::uint64_t offset;
    };

    std::vector<Note> notes_;
    std::uint64_t known_ = 0;
    std::uintmax_t size_ = 0;
    std::filesystem::file_time_type modified_{};
};

}  // namespace salvia
