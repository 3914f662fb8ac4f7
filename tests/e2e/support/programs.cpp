/*
 * Looks a program up by exact name in the table of built programs; the first match wins and a miss
 * throws.
 */
#include "e2e/support/programs.h"

#include <stdexcept>
#include <string>

namespace e2e {

std::filesystem::path ProgramPath(std::string_view name) {
    for (const BuiltProgram& program : BuiltPrograms()) {
        if (program.name == name) return program.path;
    }
    throw std::invalid_argument("no program \"" + std::string(name) +
                                "\": name its target in PROGRAMS of salvia_e2e_test");
}

}  // namespace e2e
