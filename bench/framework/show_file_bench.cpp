// How fast the framework streams a screen file to a caller: ShowFile of a 64 KB ANSI screen
// to a pty (drained by a thread, as a terminal would) through the real port, with the sysop's
// local screen mirroring it through the ANSI interpreter. The whole door on a pty, beside cat,
// is bench/door/show_file_bench.py.
//
//   build/bench/framework/framework_bench --benchmark_filter=ShowFile

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "framework/door.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/pty_pair.h"
#include "platform/posix/system_clock.h"

namespace {

class Drain {
  public:
    explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Drain() {
        stop_ = true;
        thread_.join();
    }

  private:
    void Run() {
        char buffer[65536];
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            if (read(fd_, buffer, sizeof buffer) <= 0) break;
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class NoShell final : public platform::Shell {
  public:
    int RunInteractive(const std::string&) override { return -1; }
};

void BM_ShowFile64K(benchmark::State& state) {
    char pattern[] = "/tmp/salvia-bench-XXXXXX";
    const std::filesystem::path directory = mkdtemp(pattern);
    std::string screen = "\x1b[0m\x1b[2J";
    for (int row = 0; screen.size() < 64 * 1024; row = (row + 1) % 23) {
        screen +=
            "\x1b[" + std::to_string(row + 1) + ";1H\x1b[1;33;44mSalvia \xDB\xB1\xB0 medical door ";
    }
    std::ofstream(directory / "big.ans", std::ios::binary) << screen;

    testing_pty::PtyPair pty;
    platform::posix::PosixSerialPort port;
    platform::posix::SystemClock clock;
    platform::LocalConsole console;  // headless: no view
    platform::NoKeyboard keys;
    NoShell shell;
    platform::MapEnvironment environment;
    portico::Door door({clock, port, console, keys, shell, environment, directory});
    door.Session().localScreenOn = -1;
    door.Session().ansiOn = -1;
    port.OpenPort({.device = pty.SlaveName()});
    Drain drain(pty.Master());
    for (auto _ : state)
        door.ShowFile("big.ans");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (screen.size() - 1)));
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_ShowFile64K)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
