#pragma once
// Files for end-to-end tests: a fresh directory per test, the repository's demo door
// directory copied into it, whole-file reads and writes, and a count of a file's opens.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_directory.h"

namespace e2e {

// A new, empty directory, removed with everything in it when the object goes: the tests'
// one TempDirectory. Set SALVIA_KEEP_TEMP=1 to keep it for a look after the test (its path
// is printed).
using TempDir = testing_support::TempDirectory;

// The repository's top directory: $SALVIA_SOURCE_DIR, else the one this harness was built
// from.
std::filesystem::path SourceDir();

// Copies the contents of a directory into another, recursively.
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the files of folder (inside the git checkout top) that git tracks into a directory,
// keeping their paths below folder: never what a run left there. Outside a checkout (a source
// tarball), every file of folder.
void CopyTracked(const std::filesystem::path& top, const std::filesystem::path& folder,
                 const std::filesystem::path& to);

// Copies the repository's demo/ door directory, as committed, into a directory.
void CopyDemo(const std::filesystem::path& to);

// Counts the times anyone opens a file, from the object's making on (inotify's IN_OPEN on the
// file itself, so that a program under test needs no tracing to be seen).
class FileOpens {
  public:
    // Throws std::system_error when the file cannot be watched.
    explicit FileOpens(const std::filesystem::path& path);
    ~FileOpens();
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // The opens so far: every one the kernel has reported by now.
    int Count();

  private:
    int fd_;
    int count_ = 0;
};

// Throws std::system_error when the file cannot be read or written.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace e2e
