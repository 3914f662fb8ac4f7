#pragma once
// A fresh directory under /tmp for one test, removed with everything in it afterwards.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace formats_testing {

class TempDirectory {
  public:
    TempDirectory() {
        char pattern[] = "/tmp/salvia-formats-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes bytes as the whole file name and returns its path.
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const {
        std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), bytes.size());
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace formats_testing
