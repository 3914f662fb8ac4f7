// The door's side of the network end-to-end test, done with the shared file code the door
// uses, until the test drives the door itself:
//   board_tool free-port                      a free TCP port on 127.0.0.1
//   board_tool write-query DOOR CALLER WORD   the query a caller sends with "F" (prints its name)
//   board_tool write-records FILE RECORD...   a record file; RECORD is NAME|DEFINITION|SYMPTOM
//   board_tool replies DOOR CALLER            the replies the door would show CALLER: for each,
//                                             its file name and its ILLNESS line

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "formats/medical_record.h"
#include "formats/query_file.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace {
namespace fs = std::filesystem;

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("free-port");
        return 1;
    }
    std::cout << ntohs(address.sin_port) << '\n';
    ::close(fd);
    return 0;
}

text::CivilTime Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            0};
}

// What the door's "F" does once the caller has typed the word: MAIL.CFG lines 2-5 as read.
int WriteQuery(const fs::path& door, const std::string& caller, const std::string& word) {
    std::ifstream config(platform::FindPath(door, "MAIL.CFG"), std::ios::binary);
    std::string line;
    std::array<std::string, 4> board;
    text::ReadLine(config, line);
    for (std::string& value : board)
        text::ReadLine(config, value);
    if (!config) {
        std::cerr << "write-query: MAIL.CFG has fewer than five lines\n";
        return 1;
    }
    const auto query = formats::MakeQuery(board, caller, word, Now());
    std::cout << formats::WriteQueryFile(door, query, Now()) << '\n';
    return 0;
}

int WriteRecords(const fs::path& file, const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& description : records) {
        std::vector<std::string> parts{""};
        for (char c : description) {
            if (c == '|') {
                parts.emplace_back();
            } else {
                parts.back() += c;
            }
        }
        parts.resize(3);
        formats::MedicalRecord record = formats::MedicalRecord::Blank();
        formats::Store(record.illnessName, parts[0]);
        formats::Store(record.definition[0], parts[1]);
        formats::Store(record.symptoms[0], parts[2]);
        formats::UpperInPlace(record);
        bytes += formats::RecordBytes(record);
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    return 0;
}

// The replies whose third line is the caller's name, compared as the door does.
int Replies(const fs::path& door, const std::string& caller) {
    const std::string wanted = text::ToUpper(text::TrimRight(caller));
    for (const std::string& name : platform::FindFiles(door, "*.REP")) {
        const auto lines = text::SplitLines(platform::ReadWholeFile(door / name));
        if (lines.size() < 4 || text::ToUpper(text::TrimRight(lines[2])) != wanted) continue;
        std::cout << name << ' ' << text::TrimRight(lines[3]) << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "free-port") return FreePort();
    if (args.size() == 4 && args[0] == "write-query") return WriteQuery(args[1], args[2], args[3]);
    if (args.size() >= 2 && args[0] == "write-records") {
        return WriteRecords(args[1], {args.begin() + 2, args.end()});
    }
    if (args.size() == 3 && args[0] == "replies") return Replies(args[1], args[2]);
    std::cerr << "usage: board_tool free-port | write-query DOOR CALLER WORD | "
                 "write-records FILE NAME|DEFINITION|SYMPTOM... | replies DOOR CALLER\n";
    return 2;
}
