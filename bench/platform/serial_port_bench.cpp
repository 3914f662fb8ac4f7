// How fast a whole screen reaches the caller: SendString of 64 KB to a pty, on the tty-device
// path and on a handed-over pty, with a thread draining the far end as a terminal would; and
// the same through the telnet and UTF-8 layers, against the bare handed-over pty of the same
// run. How fast a paste from the caller is read byte by byte, bare and through the layers.
//
// On a socket pair, whose ceiling is far above a pty's: a 1 MB screen handed over a block at a
// time as ShowFile does, through each combination of the layers, and a 2 KB paste read
// through both, each timed in turn with the bare socket of the same run; the counter vs_bare
// is the layered rate over the bare one.
//
//   build/bench/platform/platform_bench --benchmark_filter='SendString|ReadChar|Socket'

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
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

// A handed-over socket (one end of a socket pair; the far end is the caller) under the layers
// asked for, drained by a thread unless told otherwise.
class SocketLine {
  public:
    enum Layers : unsigned { kBare = 0, kTelnet = 1, kUtf8 = 2, kBoth = 3 };

    SocketLine(unsigned layers, bool drained) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0)
            throw std::runtime_error("socketpair failed");
        door_ = ends[0];
        caller_ = ends[1];
        // The door stacks both layers always; one that is off passes bytes as they are.
        platform::SerialPort* top = &port_;
        if (layers != kBare) top = &utf8_;
        utf8_.SetCharset(layers & kUtf8 ? platform::Charset::kUtf8 : platform::Charset::kCp437);
        telnet_.SetMode(layers & kTelnet ? platform::TelnetPort::Mode::kOn
                                         : platform::TelnetPort::Mode::kOff);
        top_ = top;
        top_->OpenPort({.fossil = true, .descriptor = door_});
        if (drained) drain_.emplace(caller_);
    }
    ~SocketLine() {
        drain_.reset();
        top_->ClosePort();
        ::close(door_);
        ::close(caller_);
    }
    platform::SerialPort& Top() { return *top_; }
    void Type(const std::string& bytes) const {
        if (::write(caller_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write to the caller's end failed");
    }

  private:
    int door_ = -1;
    int caller_ = -1;
    PosixSerialPort port_;
    platform::TelnetPort telnet_{port_, platform::TelnetPort::Mode::kOff};
    platform::CharsetPort utf8_{telnet_, platform::Charset::kUtf8};
    platform::SerialPort* top_ = nullptr;
    std::optional<Drain> drain_;
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A screen as ShowFile hands it to the line: as many 256-byte chunks at a time as the line's
// block holds.
void SendAsShown(platform::SerialPort& line, std::string_view screen) {
    const std::size_t block = std::max<std::size_t>(1, line.OutputBlock() / 256) * 256;
    for (std::size_t at = 0; at < screen.size(); at += block)
        line.SendString(screen.substr(at, block));
}

// The same screen sent on a bare socket and on one under the layers, in turn.
void SocketScreen(benchmark::State& state, unsigned layers) {
    SocketLine bare(SocketLine::kBare, true);
    SocketLine layered(layers, true);
    const std::string screen = Screen(1024 * 1024);
    double bareSeconds = 0;
    double layeredSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SendAsShown(bare.Top(), screen);
        auto middle = std::chrono::steady_clock::now();
        SendAsShown(layered.Top(), screen);
        auto end = std::chrono::steady_clock::now();
        bareSeconds += Seconds(middle - start);
        layeredSeconds += Seconds(end - middle);
        state.SetIterationTime(Seconds(end - middle));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen.size()));
    state.counters["vs_bare"] = bareSeconds / layeredSeconds;
}
void BM_Socket1MScreenTelnet(benchmark::State& state) {
    SocketScreen(state, SocketLine::kTelnet);
}
void BM_Socket1MScreenUtf8(benchmark::State& state) {
    SocketScreen(state, SocketLine::kUtf8);
}
void BM_Socket1MScreenTelnetAndUtf8(benchmark::State& state) {
    SocketScreen(state, SocketLine::kBoth);
}
BENCHMARK(BM_Socket1MScreenTelnet)->UseManualTime();
BENCHMARK(BM_Socket1MScreenUtf8)->UseManualTime();
BENCHMARK(BM_Socket1MScreenTelnetAndUtf8)->UseManualTime();

// Reads what the caller typed as GetInput does, one ReadChar a byte; the time it took.
double ReadTyped(SocketLine& line, const std::string& typed) {
    line.Type(typed);
    const auto start = std::chrono::steady_clock::now();
    std::size_t read = 0;
    while (line.Top().DataWaiting()) {
        line.Top().ReadChar();
        ++read;
    }
    benchmark::DoNotOptimize(read);
    return Seconds(std::chrono::steady_clock::now() - start);
}

// A 2 KB paste read on a bare socket and through both layers, in turn.
void BM_Socket2KPasteThroughTelnetAndUtf8(benchmark::State& state) {
    SocketLine bare(SocketLine::kBare, false);
    SocketLine layered(SocketLine::kBoth, false);
    const std::string paste = Screen(2048);
    double bareSeconds = 0;
    double layeredSeconds = 0;
    for (auto _ : state) {
        bareSeconds += ReadTyped(bare, paste);
        const double seconds = ReadTyped(layered, paste);
        layeredSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * paste.size()));
    state.counters["vs_bare"] = bareSeconds / layeredSeconds;
}
BENCHMARK(BM_Socket2KPasteThroughTelnetAndUtf8)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
