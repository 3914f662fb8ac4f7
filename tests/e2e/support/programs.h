#pragma once
// The programs an end-to-end test drives, by CMake target name. salvia_e2e_test writes the
// table into each test program from its PROGRAMS list.

#include <filesystem>
#include <span>
#include <string_view>

namespace e2e {

struct BuiltProgram {
    std::string_view name;
    std::string_view path;
};

// Defined in the source that salvia_e2e_test generates for each test program.
std::span<const BuiltProgram> BuiltPrograms();

// The path of a built program, e.g. ProgramPath("salvia"). Throws std::invalid_argument
// for a name the test's PROGRAMS list does not hold.
std::filesystem::path ProgramPath(std::string_view name);

}  // namespace e2e
