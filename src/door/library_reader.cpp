// The online medical journal ("E") and the online pharmacy ("G"): one reader over a library
// file that the sysop supplies, with the texts that differ between the two kept as data.
//
// A library is a text file of titled entries. The first character of a line gives its role:
//   "@"   title line: the rest of the line is an entry's title; it is listed in the index and
//         starts that entry (wherever it stands, inside another entry's text too)
//   "!"   end line: ends the entry being read and is shown as its last line
//   else  text line of the entry above it; lines between an end line and the next title are
//         never shown
// Titles are found by the caller's reply upper-cased, so they are stored in upper case. The
// first title that is the reply wins; when none is, the first that begins with the reply's
// words, else the first that holds them as a word ("ACETAMINOPHEN" finds
// "PARACETAMOL (ACETAMINOPHEN)"), so a caller need not know a title to the letter.
//
// The file is streamed line by line and never held whole, and each line is read with a cap,
// so a line of any length costs the same small memory. A library is read as far as 32 MB,
// more than any real one holds: past that the reader stops and says the file is too large,
// so a runaway file (or one linked to a device) never keeps a caller waiting. As the lines go
// by, the offsets of the titles are noted until the caller leaves the reader (TitleOffsets,
// 16 bytes a title up to a cap): a title the caller names after the index pages is read from
// its line, and one that is not among the notes is looked for only in the part of the file
// not read yet.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "door/salvia.h"
#include "door/title_offsets.h"
#include "formats/door_files.h"
#include "platform/file_stream.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace salvia {
namespace {

// What differs between the journal and the pharmacy.
struct Library {
    std::string_view fileName;
    std::string_view missing;  // shown when the file does not exist
    std::string_view menuHeading;
    int breaksAfterHeading;
    std::span<const std::string_view> warnings;  // colour 12, under the introduction
    int breaksBeforeChoices;
    std::array<std::string_view, 3> choices;
    std::string_view indexHeading;
    std::string_view selectionHeading;
    std::string_view selectionHint;
    std::string_view namePrompt;
    std::string_view notFound;
    std::string_view endOfEntry;
};

constexpr std::array<std::string_view, 2> kIntroduction = {
    "        Here you will be able to read articles and information on certain ",
    " subjects than is available from the diagnosis part of this program.",
};

constexpr std::array<std::string_view, 2> kPharmacyWarnings = {
    " FOR ENTERTAINMENT/INFORMATION PURPOSES ONLY. FOLLOW THE DIRECTIONS OF YOUR",
    " DOCTOR OR PHARMACISTS!",
};

constexpr Library kJournal = {
    .fileName = formats::kJournalName,
    .missing = " No Journal Exists",
    .menuHeading = "Salvia Online Medical Journal",
    .breaksAfterHeading = 3,
    .warnings = {},
    .breaksBeforeChoices = 2,
    .choices = {"|[|1|]| @Index of Articles and Subjects & Select@",
                "|[|2|]| @Enter an Article or Subject to Read@", "|[|3|]| @Quit to Main Menu@"},
    .indexHeading = "Salvia Medical Journal Index",
    .selectionHeading = "Selecting an Article from Salvia Journal",
    .selectionHint =
        "If you don't know the name of an Article Select Index Articles from Prior Menu",
    .namePrompt = " Enter }ARTICLE NAME} to read or }Q} to Quit : ",
    .notFound = "Article not found.",
    .endOfEntry = "End of Article.",
};

constexpr Library kPharmacy = {
    .fileName = formats::kPharmacyName,
    .missing = " No Pharmacy Exists",
    .menuHeading = "Salvia Online Pharmacy",
    .breaksAfterHeading = 2,
    .warnings = kPharmacyWarnings,
    .breaksBeforeChoices = 1,
    .choices = {"|[|1|]| @Index of Drugs & Select@", "|[|2|]| @Enter a Drug to Research@",
                "|[|3|]| @Quit to Main Menu@"},
    .indexHeading = "Salvia Pharmacy Index",
    .selectionHeading = "Selecting an Drug from Salvia Pharmacy",
    .selectionHint = "If you don't know the name of a Drug Select Index Drugs from Prior Menu",
    .namePrompt = " Enter }DRUG NAME} to read or }Q} to Quit : ",
    .notFound = "Drug not found.",
    .endOfEntry = "End of Drug Information.",
};

constexpr std::string_view kMorePrompt = "[^S^]elect [^M^]ore or [^Q^]uit : ";
constexpr std::string_view kLastPrompt = "[^S^]elect or [^Q^]uit : ";

// Longest line kept; the rest of a longer line is read and dropped.
constexpr std::size_t kLineCap = 4096;
// The most of a library read.
constexpr std::size_t kLibraryLimit = 32 * 1024 * 1024;
// Characters 2 to 79 of a title line are listed.
constexpr std::size_t kTitleWidth = 78;
constexpr int kTitlesPerPage = 16;
constexpr int kLinesPerScreen = 16;
constexpr int kNameLength = 40;

bool IsTitle(std::string_view line) {
    return !line.empty() && line.front() == '@';
}
bool IsEnd(std::string_view line) {
    return !line.empty() && line.front() == '!';
}

// A byte that belongs to a word: a letter or digit, or any byte of 128 and over (the code
// page's accented letters).
bool IsWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 128 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

// True when words stand in title with no word byte right before or after them.
bool HoldsAsWord(std::string_view title, std::string_view words) {
    for (auto at = title.find(words); at != std::string_view::npos;
         at = title.find(words, at + 1)) {
        const std::size_t end = at + words.size();
        const bool startsWord = at == 0 || !IsWordByte(title[at - 1]);
        const bool endsWord = end == title.size() || !IsWordByte(title[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

enum class Selection { kFullScreen, kPromptOnly };

// The library from an offset on, line by line, each line read shown to the title notes.
class LibraryLines {
  public:
    LibraryLines(const std::filesystem::path& path, std::uint64_t offset, TitleOffsets& titles)
        : in_(path, kLibraryLimit, offset), offset_(offset), titles_(titles) {}

    bool Next(std::string& line) {
        const std::uint64_t start = offset_;
        if (!text::ReadLine(in_, line, kLineCap, offset_)) return false;
        titles_.Pass(start, offset_, line, IsTitle(line));
        return true;
    }
    // Where the next line starts.
    std::uint64_t Offset() const { return offset_; }
    const platform::BoundedFileStream& Stream() const { return in_; }

  private:
    platform::BoundedFileStream in_;
    std::uint64_t offset_;
    TitleOffsets& titles_;
};

class LibraryReader {
  public:
    LibraryReader(Salvia& app, const Library& library)
        : app_(app), door_(app.Door()), library_(library) {}

    // The reader's menu; returns to the main menu when the caller is done.
    void Menu();

  private:
    void Index();
    void Select(Selection mode);
    // Where the entry of the first title line that is wanted begins (just after its title):
    // from the notes, else from the part of the library not read yet; nothing when the
    // library has no such title.
    std::optional<std::uint64_t> FindTitle(const std::filesystem::path& path,
                                           std::string_view wanted);
    // Where the entry begins of the first title that begins with words, else of the first
    // that holds them as a word; nothing when no title does.
    std::optional<std::uint64_t> FindNearTitle(const std::filesystem::path& path,
                                               std::string_view words);
    void ReadEntry(LibraryLines& lines, std::string_view name);
    // A fresh screen: cleared, the header bar, the heading in the bar and two line breaks.
    void NewPage(std::string_view heading, int fg);
    void Heading(std::string_view heading, int fg);
    // The library's path, with the notes made sure to be of this file.
    std::filesystem::path Path();
    // Tells the caller and the sysop when lines stopped at the limit.
    void SayWhenCut(const LibraryLines& lines);

    Salvia& app_;
    portico::Door& door_;
    const Library& library_;
    TitleOffsets titles_;  // of this visit to the reader
};

void LibraryReader::Menu() {
    door_.ClearScreen(0);
    if (!door_.FileCanOpen(library_.fileName)) {
        app_.Print(library_.missing, 12);
        door_.PressEnter();
        return;
    }
    app_.HeaderBar();
    Heading(library_.menuHeading, 4);
    door_.NewLines(library_.breaksAfterHeading);
    for (std::string_view line : kIntroduction)
        app_.Print(line, 9);
    for (std::string_view line : library_.warnings)
        app_.Print(line, 12);
    door_.NewLines(library_.breaksBeforeChoices);
    for (std::string_view choice : library_.choices)
        app_.Print(choice, 5);
    const std::string choice = app_.AskInput(1);
    if (choice == "1") {
        Index();
    } else if (choice == "2") {
        Select(Selection::kFullScreen);
    }
}

void LibraryReader::Index() {
    NewPage(library_.indexHeading, 1);
    int pageCount = 1;
    bool select = false;
    {
        LibraryLines lines(Path(), 0, titles_);
        std::string line;
        while (!select && lines.Next(line)) {
            if (!IsTitle(line)) continue;
            app_.PrintFromFile(std::string_view(line).substr(1, kTitleWidth), 15);
            if (++pageCount <= kTitlesPerPage) continue;
            app_.PrintNoBreak(kMorePrompt, 3);
            const std::string key = text::ToUpper(app_.AskInput(1));
            if (key == "Q") return;
            select = key == "S";
            if (select) break;
            NewPage(library_.indexHeading, 1);
            pageCount = 1;
        }
        if (!select) SayWhenCut(lines);
    }  // the library is closed before the selection reads it
    if (!select) {
        app_.PrintNoBreak(kLastPrompt, 3);
        select = text::ToUpper(app_.AskInput(1)) == "S";
    }
    if (select) Select(Selection::kPromptOnly);
}

void LibraryReader::Select(Selection mode) {
    if (mode == Selection::kFullScreen) {
        NewPage(library_.selectionHeading, 1);
        app_.Print(library_.selectionHint, 12);
    }
    app_.PrintNoBreak(library_.namePrompt, 10);
    const std::string reply = text::ToUpper(app_.AskInput(kNameLength));
    if (reply == "Q") return;
    const std::string target = "@" + reply;

    door_.ClearScreen(0);
    app_.Print("Searching....", 4);
    // Trailing blanks never count; leading blanks and case do.
    const std::filesystem::path path = Path();
    std::optional<std::uint64_t> entry = FindTitle(path, text::TrimRight(target));
    // An empty reply stays a title not found: every title begins with nothing.
    if (const std::string_view words = text::Trim(reply); !entry && !words.empty())
        entry = FindNearTitle(path, words);
    if (!entry) {
        app_.Print(library_.notFound, 12);
        door_.PressEnter();
        return;
    }
    LibraryLines lines(path, *entry, titles_);
    ReadEntry(lines, std::string_view(target).substr(1, kTitleWidth));
}

std::optional<std::uint64_t> LibraryReader::FindTitle(const std::filesystem::path& path,
                                                      std::string_view wanted) {
    std::optional<std::uint64_t> entry;
    std::string line;
    titles_.Find(wanted, [&](std::uint64_t offset) {
        LibraryLines at(path, offset, titles_);
        if (!at.Next(line) || text::TrimRight(line) != wanted) return false;
        entry = at.Offset();
        return true;
    });
    if (entry) return entry;
    LibraryLines rest(path, titles_.Known(), titles_);
    while (rest.Next(line)) {
        if (text::TrimRight(line) == wanted) return rest.Offset();
    }
    SayWhenCut(rest);
    return std::nullopt;
}

std::optional<std::uint64_t> LibraryReader::FindNearTitle(const std::filesystem::path& path,
                                                          std::string_view words) {
    std::optional<std::uint64_t> holding;
    LibraryLines lines(path, 0, titles_);
    std::string line;
    // The search for the whole title has said already when the library was cut.
    while (lines.Next(line)) {
        if (!IsTitle(line)) continue;
        const std::string_view title = text::TrimRight(std::string_view(line).substr(1));
        if (title.starts_with(words)) return lines.Offset();
        if (!holding && HoldsAsWord(title, words)) holding = lines.Offset();
    }
    return holding;
}

// Shows the entry whose title line was just read: 16 lines a screen, up to and including its
// end line, or to the end of the file when it has none.
void LibraryReader::ReadEntry(LibraryLines& lines, std::string_view name) {
    NewPage(name, 1);
    int lineCount = 1;
    bool ended = false;
    std::string line;
    while (!ended && lines.Next(line)) {
        ended = IsEnd(line);
        app_.PrintFromFile(line, 10);
        if (++lineCount <= kLinesPerScreen) continue;
        door_.PressEnter();
        NewPage(name, 1);
        lineCount = 1;
    }
    SayWhenCut(lines);
    app_.Print(library_.endOfEntry, 2);
    door_.PressEnter();
}

void LibraryReader::NewPage(std::string_view heading, int fg) {
    door_.ClearScreen(0);
    app_.HeaderBar();
    Heading(heading, fg);
    door_.NewLines(2);
}

// Centred on row 2, light grey behind it: inside the header bar for ANSI callers.
void LibraryReader::Heading(std::string_view heading, int fg) {
    door_.Display(
        heading,
        {.fg = fg, .bg = 7, .row = 2, .col = 1, .newline = true, .centre = true, .markup = true});
}

std::filesystem::path LibraryReader::Path() {
    const std::filesystem::path path = door_.Resolve(library_.fileName);
    titles_.Follow(path);
    return path;
}

void LibraryReader::SayWhenCut(const LibraryLines& lines) {
    const platform::BoundedFileStream& in = lines.Stream();
    if (in.Exceeded()) door_.FileTooLarge(in.Path(), in.Limit());
}

}  // namespace

void Salvia::ShowJournal() {
    LibraryReader(*this, kJournal).Menu();
}
void Salvia::ShowPharmacy() {
    LibraryReader(*this, kPharmacy).Menu();
}

}  // namespace salvia
