#pragma once
// A scripted caller's line: received bytes arrive at virtual times, every byte sent is
// recorded, and the carrier drops on cue.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial_port.h"
#include "support/fake_clock.h"

namespace fakes {

class FakeSerialPort final : public platform::SerialPort, public FakeInputSource {
  public:
    explicit FakeSerialPort(FakeClock& clock);

    // Bytes that arrive at virtual time atMs (or now).
    void ReceiveAt(std::int64_t atMs, const std::string& bytes);
    void Receive(const std::string& bytes) { ReceiveAt(clock_.SteadyMs(), bytes); }

    // The carrier drops at virtual time atMs (or now).
    void DropCarrierAt(std::int64_t atMs) { carrierDropMs_ = atMs; }
    void DropCarrier() { DropCarrierAt(clock_.SteadyMs()); }

    // Whether the BBS's driver answers an open with its signature.
    void SetDriverPresent(bool present) { driverPresent_ = present; }
    // What the line is once open (kOther unless told).
    void SetKind(platform::LineKind kind) { kind_ = kind; }
    // A serial device whose carrier is DCD, read by TIOCMGET: its drop wakes no wait, and the
    // line asks to be looked at every platform::kPolledLookMs instead.
    void SetModemLines(bool modemLines) { modemLines_ = modemLines; }

    // A line of this speed (bits per second; 0 = not known): output blocks as the real port
    // hands them out, and each send takes the virtual time the line needs to carry it.
    void SetLineSpeed(int bitsPerSecond) { bitsPerSecond_ = bitsPerSecond; }

    // Everything sent while the carrier was present.
    const std::string& Sent() const { return sent_; }
    void ClearSent() { sent_.clear(); }
    // Called after every send with everything sent so far: what the outside world was like
    // at the moment the caller was shown something.
    void OnSend(std::function<void(const std::string& sent)> watch) { onSend_ = std::move(watch); }
    const std::vector<platform::PortRequest>& Opens() const { return opens_; }
    int Closes() const { return closes_; }
    bool CarrierEventEnabled() const { return eventEnabled_; }

    // platform::SerialPort
    std::uint16_t OpenPort(const platform::PortRequest& request) override;
    void ClosePort() override;
    bool IsOpen() const override { return open_; }
    platform::LineKind Kind() const override { return open_ ? kind_ : platform::LineKind::kNone; }
    int ReadChar() override;
    bool DataWaiting() override;
    void FlushReceive() override;
    void SendString(std::string_view bytes) override;
    bool CarrierGone() override;
    void EnableCarrierEvent(bool enabled) override { eventEnabled_ = enabled; }
    bool TakeCarrierEvent() override;
    std::size_t OutputBlock() const override {
        return platform::OutputBlockFor(platform::LineBytesPerSecond(bitsPerSecond_));
    }
    bool InputBuffered() const override { return AvailableNow(); }
    int PollDescriptor() const override { return -1; }
    int LookIntervalMs() const override {
        return open_ && modemLines_ ? platform::kPolledLookMs : 0;
    }

    // FakeInputSource
    std::optional<std::int64_t> NextArrivalMs() const override;
    bool AvailableNow() const override;
    bool WakesNow() const override {
        return AvailableNow() || (open_ && !modemLines_ && !CarrierPresentNow());
    }

  private:
    struct Arrival {
        std::int64_t atMs;
        unsigned char byte;
    };
    bool CarrierPresentNow() const;
    void NoticeCarrier();

    FakeClock& clock_;
    std::deque<Arrival> pending_;
    std::optional<std::int64_t> carrierDropMs_;
    bool driverPresent_ = true;
    int bitsPerSecond_ = 0;
    bool modemLines_ = false;
    platform::LineKind kind_ = platform::LineKind::kOther;
    bool open_ = false;
    bool eventEnabled_ = false;
    bool eventLatched_ = false;
    std::function<void(const std::string&)> onSend_;
    std::string sent_;
    std::vector<platform::PortRequest> opens_;
    int closes_ = 0;
};

}  // namespace fakes
