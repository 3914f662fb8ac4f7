// How fast a whole screen reaches the caller: SendString of 64 KB to a pty, on the tty-device
// path and on a handed-over pty, with a thread draining the far end as a terminal would.
//
//   build/bench/platform/platform_bench --benchmark_filter=SendString

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/posix/posix_serial_port.h"
#include "platform/posix/pty_pair.h"

namespace {

using platform::posix::PosixSerialPort;
using testing_pty::PtyPair;

// Reads the master end until told to stop, counting bytes.
class Drain {
  public:
    explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Drain() {
        stop_ = true;
        thread_.join();
    }
    std::uint64_t Bytes() const { return bytes_; }

  private:
    void Run() {
        char buffer[65536];
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes_ += static_cast<std::uint64_t>(n);
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> bytes_{0};
    std::thread thread_;
};

std::string Screen(std::size_t size) {
    std::string screen;
    while (screen.size() < size)
        screen += "\x1B[1;33;44mSalvia \xDB\xB1\xB0 ";
    screen.resize(size);
    return screen;
}

void SendString(benchmark::State& state, bool handedOver) {
    PtyPair pty;
    PosixSerialPort port;
    if (handedOver) {
        port.OpenPort({.fossil = true, .descriptor = pty.Slave()});
    } else {
        port.OpenPort({.device = pty.SlaveName()});
    }
    const std::string screen = Screen(64 * 1024);
    Drain drain(pty.Master());
    for (auto _ : state)
        port.SendString(screen);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen.size()));
}

void BM_SendString64KDevice(benchmark::State& state) {
    SendString(state, false);
}
void BM_SendString64KHandedOverPty(benchmark::State& state) {
    SendString(state, true);
}
BENCHMARK(BM_SendString64KDevice)->UseRealTime();  // the rate the caller sees: wall-clock
BENCHMARK(BM_SendString64KHandedOverPty)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
