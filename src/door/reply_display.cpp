// The reply display at start-up: answers to the caller's network queries wait in the door's
// directory as reply files (*.REP), written on other boards and moved in by the network
// processor. Each one whose third line names this caller is shown and then deleted; replies
// for other callers wait for their visits.
//
// A reply is plain text with CR LF line ends, and only its third line means anything to the
// door: the name of the caller who asked, as the query carried it (upper-cased, perhaps with
// trailing blanks). Everything else is shown, each control byte as "?". Reply files come from
// other boards, so the third line is read with a cap, and only regular files are looked at,
// opened without blocking.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "door/salvia.h"
#include "formats/door_files.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace salvia {
namespace fs = std::filesystem;

namespace {

// Replies looked at in one start; the rest wait for the next one.
constexpr std::size_t kMaxReplies = 100;
// Longer than any caller's name: a third line longer than this names nobody.
constexpr std::size_t kMaxAddresseeLength = 1024;
// As far as the third line can reach.
constexpr std::size_t kHeadLimit = 4 * (kMaxAddresseeLength + 2);

// Line 3 of the reply at path, or nothing when the file has fewer than three lines, is no
// longer there, or its line 3 is too long to be a name.
std::optional<std::string> Addressee(const fs::path& path) {
    std::optional<platform::BoundedFileStream> opened;
    try {
        opened.emplace(path, kHeadLimit);
    } catch (const std::system_error& e) {
        // Gone since the directory was searched, or no file any more: nothing to show.
        if (e.code() == std::errc::no_such_file_or_directory ||
            e.code() == platform::FileError::kNotRegularFile) {
            return std::nullopt;
        }
        throw;
    }
    platform::BoundedFileStream& in = *opened;
    std::string line;
    for (int i = 0; i < 3; ++i) {
        // One byte over the cap tells a line that is too long from one that just fits.
        if (!text::ReadLine(in, line, kMaxAddresseeLength + 1)) return std::nullopt;
    }
    if (line.size() > kMaxAddresseeLength) return std::nullopt;
    return line;
}

bool SameName(std::string_view a, std::string_view b) {
    return text::ToUpper(text::TrimRight(a)) == text::ToUpper(text::TrimRight(b));
}

}  // namespace

void Salvia::ShowReplies() {
    const fs::path& directory = door_.Directory();
    std::vector<std::string> replies = platform::FindFiles(directory, formats::kReplyPattern,
                                                           platform::EntryKind::kRegularFilesOnly);
    if (replies.size() > kMaxReplies) replies.resize(kMaxReplies);

    for (const std::string& name : replies) {
        door_.ClearScreen(0);
        const fs::path path = directory / name;
        // The display finds its file by name (blanks trimmed, backslashes as slashes): only
        // a name that leads back to this very file is shown, never another one.
        if (door_.Resolve(name) != path) continue;
        const std::optional<std::string> addressee = Addressee(path);
        if (!addressee || !SameName(*addressee, door_.Session().userName)) continue;
        door_.ShowTextFile(name);
        door_.PressEnter();
        fs::remove(path);
    }
}

}  // namespace salvia
