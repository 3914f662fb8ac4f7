// How fast a whole screen reaches the caller: SendString of 64 KB to a pty, on the tty-device
// path and on a handed-over pty, with a thread draining the far end as a terminal would; and
// the same through the telnet and UTF-8 layers, against the bare handed-over pty of the same
// run. How fast a paste from the caller is read byte by byte, bare and through the layers.
//
//   build/bench/platform/platform_bench --benchmark_filter='SendString|ReadChar'

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/charset_port.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/pty_pair.h"
#include "platform/telnet_port.h"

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

// The handed-over pty as the door reads and writes it: bare, or under the telnet layer (on)
// and the UTF-8 layer.
struct Line {
    PtyPair pty;
    PosixSerialPort port;
    platform::TelnetPort telnet{port, platform::TelnetPort::Mode::kOn};
    platform::CharsetPort utf8{telnet, platform::Charset::kUtf8};
    platform::SerialPort& top;

    explicit Line(bool layered) : top(layered ? static_cast<platform::SerialPort&>(utf8) : port) {
        top.OpenPort({.fossil = true, .descriptor = pty.Slave()});
    }
};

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

void BM_SendString64KThroughTelnetAndUtf8(benchmark::State& state) {
    Line line(true);
    const std::string screen = Screen(64 * 1024);
    Drain drain(line.pty.Master());
    for (auto _ : state)
        line.top.SendString(screen);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(BM_SendString64KThroughTelnetAndUtf8)->UseRealTime();

// 2 KB typed ahead (a paste), read as GetInput reads it: one ReadChar per byte.
void ReadPaste(benchmark::State& state, bool layered) {
    Line line(layered);
    const std::string paste = Screen(2048);
    for (auto _ : state) {
        state.PauseTiming();
        line.pty.Type(paste);
        state.ResumeTiming();
        std::size_t read = 0;
        while (read < paste.size() && line.top.DataWaiting()) {
            line.top.ReadChar();
            ++read;
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * paste.size()));
}
void BM_ReadChar2KPasteBare(benchmark::State& state) {
    ReadPaste(state, false);
}
void BM_ReadChar2KPasteThroughTelnetAndUtf8(benchmark::State& state) {
    ReadPaste(state, true);
}
BENCHMARK(BM_ReadChar2KPasteBare);
BENCHMARK(BM_ReadChar2KPasteThroughTelnetAndUtf8);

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
