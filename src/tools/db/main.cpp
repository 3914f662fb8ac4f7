// salvia-db: the sysop's tool that builds the medical record file from its plain-text
// source, lists it and dumps it back to that text, checks that it is whole records only and
// repairs one that is not.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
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
  salvia-db check salvia.dat              whether the file is whole records only
  salvia-db repair salvia.dat             cuts a damaged file's tail off, after a copy
  salvia-db help                          this text (also --help)
  salvia-db --version                     the version

build replaces salvia.dat only when the whole text reads without a problem; every
problem is reported as SOURCE:LINE: message and nothing is written. A dump read back
by build gives the same file byte for byte (a half record at the end of the file is
dumped with its missing bytes as blanks).

A file whose length is no whole number of 2770-byte records is damaged (a record was
being added when the disk filled or the machine stopped). Its whole records read as
ever, and list and dump say on standard error that it is damaged. check says whether
the file is sound (exit status 0) or damaged (exit status 1). repair first copies the
whole file to salvia.dat.bak (salvia.dat.bak.1, .2, ... when that name is taken: an
older copy is never overwritten), then cuts the bytes after the last whole record off;
a sound file is left alone.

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

// Says on standard error, once, that file is damaged.
void TellDamage(const formats::RecordFile& file) {
    if (const std::optional<std::string> damage = file.Damage()) {
        std::cerr << "salvia-db: " << *damage << '\n';
    }
}

int List(const fs::path& path) {
    const formats::RecordFile file(path, formats::Access::kReadOnly);
    TellDamage(file);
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
    TellDamage(file);
    const std::int64_t count = file.Count();
    formats::MedicalRecord record{};
    bool printed = Print(kDumpHeader);
    for (std::int64_t n = 1; n <= count && printed; ++n) {
        file.Read(n, record);
        printed = Print(formats::FormatIllness(record));
    }
    return Finish(printed);
}

int Check(const fs::path& path) {
    const formats::RecordFile file(path, formats::Access::kReadOnly);
    if (const std::optional<std::string> damage = file.Damage()) {
        std::cout << "salvia-db: " << *damage << '\n';
        return 1;
    }
    const std::int64_t count = file.Count();
    std::cout << "salvia-db: " << path.string() << " is sound: " << count
              << (count == 1 ? " record\n" : " records\n");
    return 0;
}

// The whole file, as it is, under the first of PATH.bak, PATH.bak.1, PATH.bak.2, ... that is
// free: an older copy is never overwritten. Returns the name.
fs::path KeepCopy(const fs::path& path) {
    const std::string bytes = platform::ReadWholeFile(path);
    for (int n = 0;; ++n) {
        const fs::path copy = path.string() + ".bak" + (n == 0 ? "" : "." + std::to_string(n));
        if (platform::CreateWhole(copy, bytes)) return copy;
    }
}

int Repair(const fs::path& path) {
    formats::RecordFile file(path, formats::Access::kReadWrite);
    const std::uint64_t trailing = file.TrailingBytes();
    if (trailing == 0) {
        std::cout << "salvia-db: " << path.string() << " is sound; nothing to repair\n";
        return 0;
    }
    const fs::path copy = KeepCopy(path);
    file.CutTrailingBytes();
    const std::int64_t count = file.Count();
    std::cout << "salvia-db: " << path.string() << " copied to " << copy.string() << ", then "
              << trailing << " bytes cut off after its " << count
              << (count == 1 ? " whole record\n" : " whole records\n");
    return 0;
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
        if (command == "check" && argc == 3) return Check(argv[2]);
        if (command == "repair" && argc == 3) return Repair(argv[2]);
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
