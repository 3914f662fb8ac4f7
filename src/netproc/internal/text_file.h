#pragma once
// Reading one of the board's own text files (MAIL.CFG, node.dat) through its parser.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tansy::internal {

// parse(in, name) on the file at path. Throws std::system_error when the file cannot be
// opened or read.
template <typename Parse>
auto ParseTextFile(const std::filesystem::path& path, const Parse& parse) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    }
    auto result = parse(in, path.string());
    if (in.bad()) {
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    }
    return result;
}

}  // namespace tansy::internal
