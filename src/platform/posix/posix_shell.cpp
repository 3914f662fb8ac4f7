/*
 * Forks a child that becomes the interpreter, waits for it in the parent and turns its wait status
 * into one number. RunInteractive first finds out whether the terminal belongs to the caller's
 * session; that answer decides both whether the child starts a session and whether the parent
 * reclaims the foreground afterwards. StartInterpreter never returns, so what follows the fork in
 * RunInteractive runs in the parent alone. The two signal actions changed before the fork are put
 * back last, after a failed fork too.
 */
#include "platform/posix/posix_shell.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::posix {
namespace {

// Runs in the child between fork and exec.
[[noreturn]] void StartInterpreter(const std::string& interpreter, int inputFd, int outputFd,
                                   bool ownSession) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across exec, so the SIG_IGN that RunInteractive sets before the
    // fork would otherwise reach the interpreter.
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH}) {
        ::sigaction(signal, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (ownSession) {
        ::setsid();
        ::ioctl(outputFd, TIOCSCTTY, 0);  // without it the shell still runs, without job control
    }
    if (::dup2(inputFd, 0) < 0 || ::dup2(outputFd, 1) < 0 || ::dup2(outputFd, 2) < 0) _exit(127);
    ::close_range(3, ~0U, 0);

    char* const arguments[] = {const_cast<char*>(interpreter.c_str()), nullptr};
    ::execvp(arguments[0], arguments);
    const std::string message =
        "cannot start " + interpreter + ": " + std::strerror(errno) + "\r\n";
    [[maybe_unused]] const ssize_t written = ::write(2, message.data(), message.size());
    // _exit rather than exit: the child must not run the parent's exit handlers or flush its
    // copied stdio buffers.
    _exit(127);
}

// Makes the door's process group the terminal's foreground again, in case the interpreter
// ended without handing it back. SIGTTOU is blocked meanwhile: the door may be in the
// background until this call returns.
void TakeTerminalBack(int fd) {
    if (::tcgetpgrp(fd) == ::getpgrp()) return;
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &previous);
    ::tcsetpgrp(fd, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // An exit code of 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int PosixShell::RunInteractive(const std::string& interpreter) {
    if (inputFd_ < 0 || outputFd_ < 0 || interpreter.empty()) return -1;
    const pid_t ourSession = ::getsid(0);
    // A failed tcgetsid gives -1, which is never a session id, so that case counts as another
    // terminal.
    const bool ownTerminal = ::tcgetsid(outputFd_) == ourSession;

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousInterrupt {};
    struct sigaction previousQuit {};
    ::sigaction(SIGINT, &ignore, &previousInterrupt);
    ::sigaction(SIGQUIT, &ignore, &previousQuit);

    int result = -1;
    const pid_t child = ::fork();
    if (child == 0) StartInterpreter(interpreter, inputFd_, outputFd_, !ownTerminal);
    if (child > 0) {
        int status = 0;
        pid_t waited;
        do {
            waited = ::waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited == child) result = ExitStatus(status);
        if (ownTerminal) TakeTerminalBack(outputFd_);
    }

    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    ::sigaction(SIGQUIT, &previousQuit, nullptr);
    return result;
}

}  // namespace platform::posix
