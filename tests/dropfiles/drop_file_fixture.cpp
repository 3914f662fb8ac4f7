/*
 * Supplies the tests with drop files as byte strings, cuts or patches them, and runs the drop-file
 * code on a temporary directory with a fake clock. Text helpers find lines by counting CR LF
 * pairs, so files are read and written in binary mode to keep those pairs intact. A test based on
 * DropFileTest first installs fixtures into dir_, then calls Read, which builds a start-up session
 * and passes it to ReadDropFile with a context made from the members at that moment. Changes to
 * the environment, configuration lines or clock therefore have to come before the read.
 */
#include "dropfiles/drop_file_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "text/casing.h"
#include "text/civil_time.h"

namespace dropfiles::testing {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A fixture that cannot be opened stops the test with its path, instead of passing on as an
    // empty file that some readers accept.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Fixture(std::string_view name) {
    const char* source = std::getenv("SALVIA_SOURCE_DIR");
    // The environment variable wins, so the tests can run against another source tree. Otherwise
    // the path fixed at build time is used.
    const fs::path root = source ? fs::path(source) : fs::path(SALVIA_SOURCE_DIR_FALLBACK);
    return ReadFile(root / "tests" / "data" / "dropfiles" / name);
}

std::string WithLine(std::string bytes, int n, std::string_view line) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const auto end = bytes.find("\r\n", start);
        if (end == std::string::npos) throw std::out_of_range("no such line");
        start = end + 2;
    }
    const auto end = bytes.find("\r\n", start);
    // Only the text before the CR LF is replaced, so an empty line stays in the file as a blank
    // one. A last line without CR LF is replaced up to the end.
    return bytes.replace(start, end == std::string::npos ? std::string::npos : end - start, line);
}

std::string FirstLines(std::string_view bytes, int count) {
    std::size_t end = 0;
    // Each step ends just behind a CR LF, so the result keeps its last line end. There must be at
    // least count complete lines.
    for (int i = 0; i < count; ++i)
        end = bytes.find("\r\n", end) + 2;
    return std::string(bytes.substr(0, end));
}

std::string LineOf(std::string_view bytes, int n) {
    std::size_t start = 0;
    // Skips n - 1 line ends. The text must have at least that many.
    for (int i = 1; i < n; ++i)
        start = bytes.find("\r\n", start) + 2;
    return std::string(bytes.substr(start, bytes.find("\r\n", start) - start));
}

// Counts line ends, so text after the last CR LF is not counted as a line.
int LineCount(std::string_view bytes) {
    int count = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
         at = bytes.find("\r\n", at + 2)) {
        ++count;
    }
    return count;
}

std::string Patched(std::string record, std::size_t offset, std::string_view bytes) {
    return record.replace(offset, bytes.size(), bytes);
}

std::string Int16Bytes(int value) {
    // Low byte first, as the records hold it: 1500 is 0x05DC and gives DC 05.
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

DropFileTest::DropFileTest() = default;

DropFileContext DropFileTest::Context() {
    return {environment_, dir_, configLine5_, configLine6_, clock_.Now()};
}

void DropFileTest::Install(std::string_view name, std::string_view target) {
    WriteFile(dir_ / target, Fixture(name));
}

SessionInfo DropFileTest::StartUp(std::string_view path) {
    SessionInfo session;
    // The path is raised to upper case while the files on disk may have any case, so a read
    // through this session also depends on the lookup ignoring case.
    session.dropFilePath = text::ToUpper(path);
    session.bbsName = "HERBAL BBS";
    session.sysopFirstName = "SYSOP";
    session.sysopLastName = "JONES";
    session.sysopName = "SYSOP JONES";
    session.doorStartMinute = static_cast<std::int16_t>(text::MinuteOfDay(clock_.Now()));
    return session;
}

SessionInfo DropFileTest::Read(std::string_view path) {
    SessionInfo session = StartUp(path);
    ReadDropFile(session, Context());
    return session;
}

void DropFileTest::SpendMinutes(SessionInfo& session, int minutes) {
    // The clock moves first, because UpdateTimeFields gets the minute of the day after the stay.
    // Fifteen minutes are 900,000 ms.
    clock_.Advance(minutes * 60'000LL);
    UpdateTimeFields(session, text::MinuteOfDay(clock_.Now()));
}

}  // namespace dropfiles::testing
