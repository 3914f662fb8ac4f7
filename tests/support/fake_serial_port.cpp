/*
 * Plays a caller's line against virtual time. Scripted bytes wait in one queue ordered by arrival,
 * and reads, flushes and wake times all compare its front with the clock, so nothing shows early.
 * The carrier drop is a moment on the same clock; a read or send after it latches an event, if
 * enabled, for TakeCarrierEvent to hand over once. A send can itself move the clock, and so make
 * bytes due or pass the drop.
 */
#include "support/fake_serial_port.h"

#include <algorithm>
#include <utility>

namespace fakes {

FakeSerialPort::FakeSerialPort(FakeClock& clock) : clock_(clock) {}

void FakeSerialPort::ReceiveAt(std::int64_t atMs, const std::string& bytes) {
    for (char c : bytes)
        pending_.push_back({atMs, static_cast<unsigned char>(c)});
    // Stable, so bytes due at the same moment keep the order in which they were scripted.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Arrival& a, const Arrival& b) { return a.atMs < b.atMs; });
}

std::uint16_t FakeSerialPort::OpenPort(const platform::PortRequest& request) {
    opens_.push_back(request);
    open_ = true;
    return request.fossil && driverPresent_ ? platform::kFossilSignature : 0;
}

void FakeSerialPort::ClosePort() {
    open_ = false;
    ++closes_;
}

bool FakeSerialPort::CarrierPresentNow() const {
    return !carrierDropMs_ || clock_.SteadyMs() < *carrierDropMs_;
}

void FakeSerialPort::NoticeCarrier() {
    if (!CarrierPresentNow() && eventEnabled_) eventLatched_ = true;
}

int FakeSerialPort::ReadChar() {
    NoticeCarrier();
    if (!AvailableNow()) return 0;
    const int byte = pending_.front().byte;
    pending_.pop_front();
    return byte;
}

bool FakeSerialPort::DataWaiting() {
    NoticeCarrier();
    return AvailableNow();
}

void FakeSerialPort::FlushReceive() {
    while (AvailableNow())
        pending_.pop_front();
}

void FakeSerialPort::SendString(std::string_view bytes) {
    // Bytes sent after the drop are lost: they are not recorded, take no time and do not call the
    // watcher.
    if (!CarrierPresentNow()) {
        NoticeCarrier();
        return;
    }
    sent_.append(bytes);
    // At 2400 bits per second, 240 bytes move the clock 240 * 10000 / 2400 = 1000 ms, before the
    // watcher looks.
    if (bitsPerSecond_ > 0)
        clock_.Advance(static_cast<std::int64_t>(bytes.size()) * 10'000 / bitsPerSecond_);
    if (onSend_) onSend_(sent_);
}

bool FakeSerialPort::CarrierGone() {
    return open_ && !CarrierPresentNow();
}

bool FakeSerialPort::TakeCarrierEvent() {
    return std::exchange(eventLatched_, false);
}

std::optional<std::int64_t> FakeSerialPort::NextArrivalMs() const {
    std::optional<std::int64_t> next;
    if (!pending_.empty() && pending_.front().atMs > clock_.SteadyMs())
        next = pending_.front().atMs;
    // A hang-up wakes a wait; DCD dropping on a modem's line does not.
    if (carrierDropMs_ && *carrierDropMs_ > clock_.SteadyMs() && !modemLines_) {
        next = next ? std::min(*next, *carrierDropMs_) : *carrierDropMs_;
    }
    return next;
}

bool FakeSerialPort::AvailableNow() const {
    return !pending_.empty() && pending_.front().atMs <= clock_.SteadyMs();
}

}  // namespace fakes
