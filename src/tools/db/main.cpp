// salvia-db: the sysop's tool that builds the medical record file from its plain-text
// source, lists it and dumps it back to that text.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "formats/illness_text.h"
#include "formats/record_file.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "salvia_version.h"
#include "text/trim.h"

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kUsage = R"(Usage:
  salvia-db build SOURCE.txt salvia.dat   build the medical record file from its text
  salvia-db list salvia.dat               the number and name of every illness
  salvia-db dump salvia.dat               the file as text, the form that build reads
  salvia-db help                          this text (also --help)
  salvia-db --version                     the version

build replaces salvia.dat only when the whole text reads without a problem; every
problem is reported as SOURCE:LINE: message and nothing is written. A dump read back
by build gives the same file byte for byte (a half record at the end of the file is
dumped with its missing bytes as blanks).

The text holds one block per illness; empty lines between blocks and lines starting
with # are ignored:

  Name: INFLUENZA
  Definition:
    A VIRAL INFECTION OF THE NOSE, THROAT AND LUNGS THAT COMES ON SUDDENLY.
  Body parts:
    NOSE, THROAT, AIRWAYS AND LUNGS
  Risk group: BOTH SEXES, ALL AGES; MOST SEVERE IN THE ELDERLY AND THE VERY YOUNG
  Symptoms:
    HIGH FEVER
    DRY COUGH
  Cause: INFLUENZA VIRUSES, SPREAD BY DROPLETS FROM COUGHS AND SNEEZES
  Prevention:
    A FLU VACCINE EVERY AUTUMN.

Name: starts an illness; the other fields follow in any order, each at most once, and
a field left out stays blank. Name, Risk group and Cause take their text after the
colon and one blank. Definition (up to 12 lines), Body parts (2), Symptoms (10, one
symptom per line) and Prevention (8) take theirs on the lines below, indented by two
blanks; an empty line among them is an empty line of the field. The name holds 50
characters and every other line 80 (trailing blanks do not count); a longer text or
an extra line is an error, never cut.

Text is stored upper-cased (a-z to A-Z), as the door's record editor stores it; the
door matches without regard to case either way. Bytes are code page 437, one
character each. \xHH stands for the byte HH exactly (\x61 keeps a lower-case a), \\
for a backslash; control characters can only be written so. Lines end with LF or
CR LF; dump writes CR LF.
)";

constexpr std::string_view kDumpHeader =
    "# Salvia medical records: one block per illness. \"salvia-db help\" describes the "
    "form.\r\n\r\n";

// Writes bytes to standard output; false when that failed.
bool Print(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

int Finish(bool printed) {
    if (std::fflush(stdout) != 0 || !printed) {
        std::cerr << "salvia-db: cannot write the output\n";
        return 1;
    }
    return 0;
}

int Build(const fs::path& source, const fs::path& target) {
    const std::string text = platform::ReadWholeFile(source);
    platform::SafeFile output(target);
    std::string pending;
    std::int64_t count = 0;
    const auto errors = formats::ParseIllnessText(text, [&](const formats::MedicalRecord& r) {
        pending += formats::RecordBytes(r);
        ++count;
        if (pending.size() >= 256 * 1024) {
            output.Write(pending);
            pending.clear();
        }
    });
    if (!errors.empty()) {
        for (const formats::SourceError& error : errors) {
            std::cerr << source.string() << ':' << error.line << ": " << error.message << '\n';
        }
        std::cerr << "salvia-db: " << target.string() << " not written\n";
        return 1;
    }
    output.Write(pending);
    output.Commit();
    std::cout << "salvia-db: " << count << (count == 1 ? " illness" : " illnesses")
              << " written to " << target.string() << '\n';
    return 0;
}

int List(const fs::path& path) {
    const formats::RecordFile file(path, formats::Access::kReadOnly);
    const std::int64_t count = file.Count();
    formats::MedicalRecord record{};
    bool printed = true;
    for (std::int64_t n = 1; n <= count && printed; ++n) {
        file.Read(n, record);
        char number[24];
        std::snprintf(number, sizeof number, "%5lld  ", static_cast<long long>(n));
        printed =
            Print(number + formats::EscapeText(text::TrimRight(formats::View(record.illnessName))) +
                  "\n");
    }
    return Finish(printed);
}

int Dump(const fs::path& path) {
    const formats::RecordFile file(path, formats::Access::kReadOnly);
    const std::int64_t count = file.Count();
    formats::MedicalRecord record{};
    bool printed = Print(kDumpHeader);
    for (std::int64_t n = 1; n <= count && printed; ++n) {
        file.Read(n, record);
        printed = Print(formats::FormatIllness(record));
    }
    return Finish(printed);
}

int Usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    try {
        if (command == "build" && argc == 4) return Build(argv[2], argv[3]);
        if (command == "list" && argc == 3) return List(argv[2]);
        if (command == "dump" && argc == 3) return Dump(argv[2]);
        if ((command == "help" || command == "--help" || command == "-h") && argc == 2) {
            std::cout << kUsage;
            return 0;
        }
        if (command == "--version" && argc == 2) {
            std::cout << "salvia-db " << kSalviaVersion << '\n';
            return 0;
        }
    } catch (const std::system_error& e) {
        std::cerr << "salvia-db: " << e.what() << '\n';
        return 1;
    }
    return Usage();
}
