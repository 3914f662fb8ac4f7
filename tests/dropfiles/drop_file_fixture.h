#pragma once
// What the drop-file tests share: the fixture files of tests/data/dropfiles, a temporary door
// directory, and a context on fakes (clock at 21 December 1994 16:20, environment).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "dropfiles/drop_file.h"
#include "dropfiles/session_info.h"
#include "platform/environment.h"
#include "support/fake_clock.h"
#include "support/temp_directory.h"

namespace dropfiles::testing {

// The bytes of tests/data/dropfiles/<name>.
std::string Fixture(std::string_view name);

// bytes (CR LF lines) with line n replaced by line, or cut to its first n - 1 lines when line
// is nothing.
std::string WithLine(std::string bytes, int n, std::string_view line);
std::string FirstLines(std::string_view bytes, int count);

// Line n (from 1) of CR LF text, and how many lines it has.
std::string LineOf(std::string_view bytes, int n);
int LineCount(std::string_view bytes);

// Bytes put into a binary record at offset.
std::string Patched(std::string record, std::size_t offset, std::string_view bytes);
std::string Int16Bytes(int value);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A door directory of its own for each test, with the context the drop-file code runs in.
class DropFileTest : public ::testing::Test {
  protected:
    DropFileTest();

    DropFileContext Context();
    // Copies tests/data/dropfiles/<name> into the door directory as target.
    void Install(std::string_view name, std::string_view target);
    // A session as start-up leaves it for a drop file at path (relative to the directory).
    SessionInfo StartUp(std::string_view path);
    // StartUp, then ReadDropFile.
    SessionInfo Read(std::string_view path);
    // The computed time fields as the door has them after minutes in the door.
    void SpendMinutes(SessionInfo& session, int minutes);

    testing_support::TempDirectory temp_{"salvia-dropfiles"};
    std::filesystem::path dir_ = temp_.Path();
    fakes::FakeClock clock_;
    platform::MapEnvironment environment_;
    std::optional<std::string> configLine5_, configLine6_;
};

}  // namespace dropfiles::testing
