/*
 * Decides whether the door's stdin and stdout carry the caller, then builds the sysop's view,
 * keyboard and shell on one terminal. StdioUseFor compares descriptors 0 and 1 with the requested
 * line by file identity, through IsCallersLine. Its answer goes to MakeLocalTerminal, which uses
 * stdio only when it is free. The locale is set before a view is built, because ncurses takes its
 * character encoding from it.
 */
#include "platform/posix/local_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <system_error>

#include "platform/posix/posix_shell.h"
#include "platform/posix/serial_line.h"
#include "platform/posix/terminal_keyboard.h"

namespace platform::posix {
namespace {

void UseUtf8WherePossible() {
    std::setlocale(LC_CTYPE, "");
    // This is glibc's name for plain ASCII, the codeset of the "C" locale; any other codeset from
    // the environment is kept.
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

LocalTerminal OnTerminal(std::unique_ptr<NcursesView> view, bool own) {
    LocalTerminal terminal;
    terminal.keyboard =
        std::make_unique<TerminalKeyboard>(view->InputDescriptor(), TerminalEncoding());
    terminal.shell =
        std::make_unique<PosixShell>(view->InputDescriptor(), view->OutputDescriptor());
    // Moved last: the keyboard and shell above still read their descriptors through view, which is
    // null afterwards.
    terminal.view = std::move(view);
    terminal.ownTerminal = own;
    return terminal;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    // Two device nodes with different inodes can lead to one terminal, so character devices match
    // by device number; pipes, sockets and files match by filesystem and inode.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsStdio(const struct stat& line) {
    for (int fd : {0, 1}) {
        struct stat standard {};
        if (::fstat(fd, &standard) == 0 && SameFile(line, standard)) return true;
    }
    return false;
}

}  // namespace

LocalTerminal NoTerminal() {
    // Only the view is null; keyboard and shell are still objects that can be called.
    return {nullptr, std::make_unique<NoKeyboard>(), std::make_unique<PosixShell>(-1, -1), false};
}

LocalTerminal MakeLocalTerminal(const std::optional<std::string>& consoleDevice, StdioUse stdio) {
    if (consoleDevice) {
        UseUtf8WherePossible();
        const int fd = ::open(consoleDevice->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot open console " + *consoleDevice);
        }
        std::unique_ptr<NcursesView> view;
        try {
            view = std::make_unique<NcursesView>(fd, fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);  // the view keeps its own copies
        return OnTerminal(std::move(view), false);
    }
    if (stdio == StdioUse::kFree && ::isatty(0) && ::isatty(1)) {
        UseUtf8WherePossible();
        try {
            return OnTerminal(std::make_unique<NcursesView>(0, 1), true);
        } catch (const std::system_error&) {
            // TERM unset or unknown: the door runs on, unseen.
        }
    }
    return NoTerminal();
}

bool IsCallersLine(int fd, const PortRequest& request, bool localSession) {
    if (localSession) return false;
    // Settled before any fstat, so the handed-over number matches even when it is not open.
    if (request.fossil && request.descriptor == fd) return true;
    struct stat own {};
    if (::fstat(fd, &own) < 0) return false;
    struct stat line {};
    if (request.fossil) {
        if (::fstat(request.descriptor, &line) < 0) return IsStdio(own);
    } else if (!UncalledDevice(request).empty()) {
        return IsStdio(own);  // the door refuses the device: the host's caller is on stdio
    } else if (::stat(request.device.c_str(), &line) < 0) {
        // A device path that cannot be examined matches nothing, so stdio counts as free.
        return false;
    }
    return SameFile(own, line);
}

StdioUse StdioUseFor(const PortRequest& request, bool localSession) {
    // One match is enough: with the caller on stdin alone, stdout is not used for the sysop
    // either.
    const bool taken =
        IsCallersLine(0, request, localSession) || IsCallersLine(1, request, localSession);
    return taken ? StdioUse::kCallersLine : StdioUse::kFree;
}

}  // namespace platform::posix
