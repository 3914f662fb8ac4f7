// Builds the board that bench/netproc/tansy_bench.sh measures tansy on:
//   DIR/door      MAIL.CFG (board 2:250/1, no limit to the replies: every match is
//                 answered), node.dat, salvia.dat of RECORDS records
//   DIR/netmail, DIR/inbound
//   DIR/queries   QUERIES query files from board 2:250/2, copied into the inbound per round
//   DIR/words     the queries' search words, one a line, for the grep comparison
//   DIR/records.txt  the same records split into lines (the name, then each line of 80),
//                 the grep reference's input: grep is at its best over short lines
//   DIR/replies   REPLIES reply files as they arrive from another board, copied into the
//                 inbound for the move-in measurement
// Query i asks for WORDi (lower case), which stands in the definitions of MATCHES records;
// every record also holds text in every field, so the scans read full records.
// Usage: make_bench_board DIR [RECORDS [QUERIES [MATCHES [REPLIES]]]]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "formats/medical_record.h"
#include "formats/query_file.h"

namespace {
namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

std::string Word(int i) {
    char word[16];
    std::snprintf(word, sizeof word, "WORD%03d", i);
    return word;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_bench_board DIR [RECORDS [QUERIES [MATCHES [REPLIES]]]]\n";
        return 2;
    }
    const fs::path dir = argv[1];
    const int records = argc > 2 ? std::stoi(argv[2]) : 10'000;
    const int queries = argc > 3 ? std::stoi(argv[3]) : 100;
    const int matches = argc > 4 ? std::stoi(argv[4]) : 5;
    const int replies = argc > 5 ? std::stoi(argv[5]) : 0;
    for (const char* folder : {"door", "netmail", "inbound", "queries", "replies"}) {
        fs::create_directories(dir / folder);
    }
    const fs::path door = fs::absolute(dir / "door");
    Write(door / "MAIL.CFG", "Bench\r\n2\r\n250\r\n1\r\n0\r\n" + door.string() + "\r\n" +
                                 fs::absolute(dir / "netmail").string() + "\r\n" +
                                 fs::absolute(dir / "inbound").string() + "\r\n\r\n0\r\n0\r\n");
    Write(door / "node.dat", "2\r\n250\r\n2\r\n0\r\n");

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(records) * formats::kRecordLength);
    const int spacing = queries > 0 ? records / queries : records;
    for (int n = 0; n < records; ++n) {
        formats::MedicalRecord record = formats::MedicalRecord::Blank();
        formats::Store(record.illnessName, "ILLNESS NUMBER " + std::to_string(n + 1));
        for (auto& line : record.definition) {
            formats::Store(line,
                           "A LONG DEFINITION LINE OF ORDINARY MEDICAL TEXT, NOTHING TO FIND");
        }
        for (auto& line : record.symptoms)
            formats::Store(line, "FEVER, COUGH AND HEADACHE");
        formats::Store(record.cause, "UNKNOWN");
        // Query i's word stands in records i * spacing ... i * spacing + matches - 1.
        if (spacing > 0 && n / spacing < queries && n % spacing < matches) {
            formats::Store(record.definition[5], "SEE " + Word(n / spacing) + " IN THE INDEX");
        }
        bytes += formats::RecordBytes(record);
    }
    Write(door / "salvia.dat", bytes);

    std::string lines;
    lines.reserve(bytes.size() + bytes.size() / 40);
    for (std::size_t record = 0; record < bytes.size(); record += formats::kRecordLength) {
        lines.append(bytes, record, formats::kNameLength);
        lines += '\n';
        for (std::size_t at = formats::kNameLength; at < formats::kRecordLength;
             at += formats::kLineLength) {
            lines.append(bytes, record + at, formats::kLineLength);
            lines += '\n';
        }
    }
    Write(dir / "records.txt", lines);

    for (int i = 0; i < replies; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "R%07d.REP", i);
        Write(dir / "replies" / name,
              "From : Tansy @ 2:250/2.0\r\nDate : 03-05-1995 at 14:05:09\r\nBENCH CALLER\r\n"
              "ILLNESS: ILLNESS NUMBER " +
                  std::to_string(i) + "\r\nDEFINITION:\r\n" + std::string(79, 'A') + "\r\n");
    }

    std::string words;
    const text::CivilTime when{1995, 3, 5, 14, 5, 9, 0};
    for (int i = 0; i < queries; ++i) {
        std::string word = Word(i);
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        words += word + "\n";
        const auto query = formats::MakeQuery({"2", "250", "2", "0"}, "BENCH CALLER", word, when);
        Write(dir / "queries" / ("Q" + std::to_string(1000 + i) + ".SLV"),
              formats::QueryFileText(query));
    }
    Write(dir / "words", words);
    return 0;
}
