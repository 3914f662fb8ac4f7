#pragma once
// A fresh directory for one test, under the system's temporary directory, removed with
// everything in it when the object goes. Header-only, so that a test program that links none
// of the support library (one that stands in for the kernel) can use it too.

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

class TempDirectory {
  public:
    // A directory named prefix-XXXXXX in parent (the system's temporary directory when none
    // is given). Throws std::system_error when none can be made.
    explicit TempDirectory(std::string_view prefix = "salvia-test",
                           const std::filesystem::path& parent = {}) {
        const std::filesystem::path in =
            parent.empty() ? std::filesystem::temp_directory_path() : parent;
        std::string pattern = (in / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
        }
        path_ = pattern;
    }
    // Never throws: what cannot be removed stays behind. With SALVIA_KEEP_TEMP set (to
    // anything but empty) the directory stays for a look after the test; its path is printed.
    ~TempDirectory() {
        if (const char* keep = std::getenv("SALVIA_KEEP_TEMP"); keep != nullptr && *keep != '\0') {
            std::cerr << "kept " << path_.string() << "\n";
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

    // Writes bytes as the whole file name (relative to the directory) and returns its path.
    // Throws std::system_error when it cannot.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const {
        const std::filesystem::path path = path_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot write " + path.string());
        }
        return path;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support
