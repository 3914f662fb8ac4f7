// The network query (main-menu "F"): the caller types one search word, and the door leaves a
// query file for it in its directory, where the network processor collects it on its next
// run and sends it to the other boards of the network. Their answers come back as reply
// files, shown at the caller's next visit (reply_display.cpp).
//
// The file's format, and the choice of a name that no waiting query has, belong to the
// shared query file code; this feature only gathers what goes into it and shows it.

#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "door/salvia.h"
#include "formats/query_file.h"
#include "text/basic_number.h"
#include "text/lines.h"
#include "text/trim.h"

namespace salvia {
namespace {

// The network configuration; a board without it is not part of the network.
constexpr std::string_view kMailConfigName = "MAIL.CFG";
constexpr int kSearchWordLength = 40;

void NotInNetwork(Salvia& app) {
    app.Print("This BBS isn't part of the Salvia Network.", 11);
    app.Door().PressEnter();
}

// The number a line of MAIL.CFG holds, as tansy reads it: the leading number of its value
// (which may stand in quotes), so that a comment after it ("2 ; our zone") stays at home;
// 0 when there is none.
std::string BoardNumber(std::string_view line) {
    std::string_view value = text::TrimLeft(line);
    if (value.starts_with('"')) value.remove_prefix(1);
    const std::string_view number = text::LeadingInteger(value);
    return number.empty() ? "0" : std::string(number);
}

// The numbers of lines 2 to 5 of MAIL.CFG: this board's zone, net, node and point. Nothing
// when the file has fewer than five lines, since a query without its sender's address can
// never be answered.
std::optional<std::array<std::string, 4>> ReadBoardLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    std::string line;
    if (!text::ReadLine(in, line, formats::kMaxQueryLineLength)) return std::nullopt;
    std::array<std::string, 4> boardLines;
    for (std::string& boardLine : boardLines) {
        if (!text::ReadLine(in, line, formats::kMaxQueryLineLength)) return std::nullopt;
        boardLine = BoardNumber(line);
    }
    return boardLines;
}

}  // namespace

void Salvia::NetworkQuery() {
    door_.ClearScreen(0);
    if (!door_.FileCanOpen(kMailConfigName)) return NotInNetwork(*this);
    Print("Gathering Information...", 4);
    const auto boardLines = ReadBoardLines(door_.Resolve(kMailConfigName));
    if (!boardLines) return NotInNetwork(*this);

    door_.ClearScreen(0);
    door_.NewLines(2);
    Print("Here you will be able to enter ONE SEARCHWORD to search for an Illness on ", 11);
    Print("Another BBS Database.  The one word should be the NAME OF THE ILLNESS or a", 12);
    Print("a word that would be in the DESCRIPTION OF THE ILLNESS.", 11);
    door_.NewLines(2);
    PrintNoBreak("SEARCHWORD > ", 15);
    const std::string searchWord = AskInput(kSearchWordLength);

    const text::CivilTime now = door_.Now();
    const formats::QueryFile query =
        formats::MakeQuery(*boardLines, door_.Session().userName, searchWord, now);
    door_.ClearScreen(0);
    door_.NewLines(2);
    Print("Sending Query....", 12);
    door_.NewLines(1);
    PrintFromFile("|From :| " + query.sender, 15);
    PrintFromFile("|To   :| " + query.addressee, 7);
    Print("|Date :| " + query.dateLine, 15);
    Print("|Subject :| " + query.searchWord, 7);
    door_.NewLines(1);
    // The name is known once the file exists: a query still waiting may hold the time name.
    const std::string name = formats::WriteQueryFile(door_.Directory(), query, now);
    Print(name + " Sent.", 9);
    door_.PressEnter();
}

}  // namespace salvia
