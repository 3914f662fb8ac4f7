/*
 * Finds the source tree and copies or moves whole files as raw bytes for the tests. CopyDemo
 * builds on SourceDir and CopyTree, and failures surface as exceptions.
 */
#include "e2e/support/files.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace e2e {

std::filesystem::path SourceDir() {
    // A variable that is set but empty counts as unset, so the built-in directory is used.
    if (const char* dir = std::getenv("SALVIA_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return SALVIA_BUILT_SOURCE_DIR;
}

void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Files already in the target are replaced, while others there stay.
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

void CopyDemo(const std::filesystem::path& to) {
    CopyTree(SourceDir() / "demo", to);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    out.close();
    if (!out)
        throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
}

}  // namespace e2e
