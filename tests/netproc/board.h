#pragma once
// A board in a temporary folder for the network processor's tests: the door's directory
// (also the current directory of a run), a netmail and an inbound folder, MAIL.CFG and
// node.dat, a record file, a fake clock and a console that records every line.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/medical_record.h"
#include "formats/query_file.h"
#include "netproc/console.h"
#include "netproc/run.h"
#include "netproc/travel_names.h"
#include "platform/files.h"
#include "support/fake_clock.h"
#include "support/fake_system_log.h"
#include "support/temp_directory.h"

namespace tansy_testing {
namespace fs = std::filesystem;

class RecordingConsole final : public tansy::Console {
  public:
    struct Entry {
        std::string text;
        tansy::Colour colour;
    };
    void ClearScreen() override { ++clears; }
    void Line(std::string_view text, tansy::Colour colour) override {
        lines.push_back({std::string(text), colour});
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Entry& entry : lines)
            texts.push_back(entry.text);
        return texts;
    }
    // True when a line starts with prefix.
    bool Shows(std::string_view prefix) const {
        for (const Entry& entry : lines) {
            if (entry.text.starts_with(prefix)) return true;
        }
        return false;
    }

    std::vector<Entry> lines;
    int clears = 0;
};

// node.dat with board 2:250/2, and with 2:250/2 and 2:250/3.
inline const std::string kOneBoard = "2\r\n250\r\n2\r\n0\r\n";
inline const std::string kTwoBoards = kOneBoard + "2\r\n250\r\n3\r\n0\r\n";

// 5 March 1995, 14:05:09.
inline constexpr text::CivilTime kBoardTime{1995, 3, 5, 14, 5, 9, 0};

class Board {
  public:
    Board() {
        door = root / "door";
        netmail = root / "netmail";
        inbound = root / "inbound";
        spool = door / "tansy.out";
        for (const fs::path& folder : {door, netmail, inbound})
            fs::create_directory(folder);
        WriteMailConfig();
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // MAIL.CFG of board 2:250/1 with the folders above, and extra lines after the eighth.
    void WriteMailConfig(const std::vector<std::string>& extra = {}) {
        std::string text = "Test board\r\n2\r\n250\r\n1\r\n0\r\n" + door.string() + "\r\n" +
                           netmail.string() + "\r\n" + inbound.string() + "\r\n";
        for (const std::string& line : extra)
            text += line + "\r\n";
        Write(door / "MAIL.CFG", text);
    }

    // node.dat listing the boards 2:250/<node>.0 of nodes: the members whose queries are
    // answered.
    void WriteNodeList(const std::vector<std::string>& nodes) const {
        std::string text;
        for (const std::string& node : nodes)
            text += "2\r\n250\r\n" + node + "\r\n0\r\n";
        Write(door / "node.dat", text);
    }

    static void Write(const fs::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    void WriteRecords(const std::vector<formats::MedicalRecord>& records) const {
        std::string bytes;
        for (const auto& record : records)
            bytes += formats::RecordBytes(record);
        Write(door / "salvia.dat", bytes);
    }

    // A query from board zone:net/node.0 for caller and word, as a door writes it.
    static std::string Query(std::string_view word, std::string_view caller = "JANE ROE",
                             std::string_view node = "2") {
        return formats::QueryFileText(
            formats::MakeQuery({"2", "250", std::string(node), "0"}, caller, word, kBoardTime));
    }

    // The name of the board's count-th file that travels (its address is 2:250/1).
    static std::string Sent(std::uint32_t count, std::string_view extension) {
        return tansy::TravelName(tansy::BoardCode({2, 250, 1, 0}), count, extension);
    }

    int Run() {
        console = {};
        errors.str("");
        return tansy::RunTansy(door, clock, console, errors, &systemLog);
    }

    // The names in folder, sorted.
    static std::vector<std::string> Files(const fs::path& folder) {
        return platform::FindFiles(folder, "*");
    }

    // The files waiting in the spool folder to be sent (queries and replies), sorted.
    std::vector<std::string> Spooled() const {
        std::vector<std::string> names;
        for (const std::string& name : Files(spool)) {
            if (platform::WildcardMatch("*.SLV", name) || platform::WildcardMatch("*.REP", name))
                names.push_back(name);
        }
        return names;
    }

    static std::string Read(const fs::path& path) { return platform::ReadWholeFile(path); }

    // The subject of the stored message at path.
    static std::string Subject(const fs::path& path) {
        std::string subject = Read(path).substr(72, 72);
        return subject.substr(0, subject.find('\0'));
    }

    testing_support::TempDirectory temp{"tansy"};
    fs::path root = temp.Path();
    fs::path door, netmail, inbound, spool;
    fakes::FakeClock clock{kBoardTime};
    RecordingConsole console;
    std::ostringstream errors;
    fakes::FakeSystemLog systemLog;
};

// A record with a name, definition lines and symptom lines.
inline formats::MedicalRecord MakeRecord(std::string_view name,
                                         const std::vector<std::string_view>& definition = {},
                                         const std::vector<std::string_view>& symptoms = {}) {
    formats::MedicalRecord record = formats::MedicalRecord::Blank();
    formats::Store(record.illnessName, name);
    for (std::size_t i = 0; i < definition.size(); ++i) {
        formats::Store(record.definition[i], definition[i]);
    }
    for (std::size_t i = 0; i < symptoms.size(); ++i) {
        formats::Store(record.symptoms[i], symptoms[i]);
    }
    return record;
}

}  // namespace tansy_testing
