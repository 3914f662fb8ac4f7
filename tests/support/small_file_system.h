#pragma once
// A small file system of its own for one test (tmpfs), so that a disk that fills up is a real
// one: writes fail with ENOSPC part-way, as they do on a board's full disk. Mounting needs
// root (or CAP_SYS_ADMIN); a test that cannot have one is skipped with the reason. The file
// system is unmounted, and its mount point removed, when the object goes. Header-only.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_directory.h"

namespace testing_support {

class SmallFileSystem {
  public:
    // A tmpfs of size bytes (rounded up to whole pages by the kernel), open to every user
    // (mode 1777, as /tmp), so that a test may run a program as another user on it.
    explicit SmallFileSystem(std::size_t size) : point_("salvia-small-fs") {
        const std::string options = "size=" + std::to_string(size) + ",mode=1777";
        if (::mount("tmpfs", point_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs for the test (") + std::strerror(errno) +
                   "); it needs root";
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(point_.Path().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::filesystem::path& Path() const { return point_.Path(); }

    // Fills what is left of the file system with a file of its own, so that the next write
    // that needs a new page fails with ENOSPC.
    void Fill() const {
        const std::filesystem::path filler = point_.Path() / ".filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const std::vector<char> page(4096, 'F');
        while (::write(fd, page.data(), page.size()) > 0) {
        }
        ::close(fd);
    }

  private:
    TempDirectory point_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testing_support
