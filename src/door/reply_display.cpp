// The reply display at start-up: answers to the caller's network queries wait in the door's
// directory as reply files (*.REP), written on other boards and moved in by the network
// processor. Each one whose third line names this caller is shown and then deleted; replies
// for other callers wait for their visits.
//
// A reply is plain text with CR LF line ends, and only its third line means anything to the
// door: the name of the caller who asked, as the query carried it (upper-cased, perhaps with
// trailing blanks). Everything else is shown as it stands. Reply files come from other
// boards, so the third line is read with a cap, and only regular files are looked at.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "door/salvia.h"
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

// Line 3 of the reply at path, or nothing when the file has fewer than three lines, is no
// longer there, or its line 3 is too long to be a name.
std::optional<std::string> Addressee(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Gone since the directory was searched: nothing to show.
        if (errno == ENOENT) return std::nullopt;
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    }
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
    const fs::path& directory = door_.Machine().directory;
    std::vector<std::string> replies =
        platform::FindFiles(directory, "*.REP", platform::EntryKind::kRegularFilesOnly);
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
