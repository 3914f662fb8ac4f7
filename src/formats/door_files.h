#pragma once
// The door's own files in its directory, spelt once for the door, tansy and salvia-dropfile:
// the screens, the libraries, the illness database, the error log, and the names of the
// queries and replies the network carries. Each is found ignoring case, as on DOS; a file the
// programs create gets the name as written here.

#include <string_view>

namespace formats {

inline constexpr std::string_view kTitleScreenAnsi = "slv.ans";
inline constexpr std::string_view kTitleScreenPlain = "slv.asc";
inline constexpr std::string_view kMainMenuAnsi = "main.ans";
inline constexpr std::string_view kMainMenuPlain = "main.asc";
inline constexpr std::string_view kJournalName = "slv.jnl";
inline constexpr std::string_view kPharmacyName = "slvpharm.dat";
inline constexpr std::string_view kRecordFileName = "salvia.dat";
inline constexpr std::string_view kErrorLogName = "PORTICO.ERR";

// A query a caller asks the network, and a reply another board sends back: NAME.SLV and
// NAME.REP, found by the patterns *.SLV and *.REP.
inline constexpr std::string_view kQueryExtension = ".SLV";
inline constexpr std::string_view kReplyExtension = ".REP";
inline constexpr std::string_view kQueryPattern = "*.SLV";
inline constexpr std::string_view kReplyPattern = "*.REP";
static_assert(kQueryPattern.substr(1) == kQueryExtension);
static_assert(kReplyPattern.substr(1) == kReplyExtension);

enum class DoorFileKind {
    kScreen,    // shown to the caller; without it the caller sees "File not found!"
    kLibrary,   // read page by page by a menu key; without it, "File not found!" too
    kDatabase,  // the illness database: the door stops without it
    kErrorLog,  // appended to on every failure; made when missing
    kQueries,   // the door writes them, tansy sends and answers them
    kReplies,   // tansy moves them in, the door shows them
};

// A screen or a library: the caller sees "File not found!" in its place when it is missing.
constexpr bool ShownToTheCaller(DoorFileKind kind) {
    return kind == DoorFileKind::kScreen || kind == DoorFileKind::kLibrary;
}

struct DoorFile {
    std::string_view name;  // the name, or the pattern of queries and replies
    DoorFileKind kind;
    std::string_view use;  // what it is, in the sysop's words
};

// Every file of the door's directory the door itself reads or writes.
inline constexpr DoorFile kDoorFiles[] = {
    {kTitleScreenAnsi, DoorFileKind::kScreen, "the title screen for ANSI callers"},
    {kTitleScreenPlain, DoorFileKind::kScreen, "the title screen for plain callers"},
    {kMainMenuAnsi, DoorFileKind::kScreen, "the main menu for ANSI callers"},
    {kMainMenuPlain, DoorFileKind::kScreen, "the main menu for plain callers"},
    {kJournalName, DoorFileKind::kLibrary, "the medical journal (E)"},
    {kPharmacyName, DoorFileKind::kLibrary, "the pharmacy (G)"},
    {kRecordFileName, DoorFileKind::kDatabase, "the illness database"},
    {kErrorLogName, DoorFileKind::kErrorLog, "the error log"},
    {kQueryPattern, DoorFileKind::kQueries, "the callers' queries to the network"},
    {kReplyPattern, DoorFileKind::kReplies, "the replies from other boards"},
};

}  // namespace formats
