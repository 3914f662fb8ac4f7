#pragma once
// A port that wraps another: what the caller's transport needs beyond bytes (telnet, a
// character set) sits between the line and the framework as a layer of its own. By default
// every operation goes straight through to the port below; a layer overrides only what it
// changes. A layer that holds received bytes of its own counts them in InputBuffered, so a
// wait never sleeps on bytes it has already taken from the line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_port.h"

namespace platform {

class PortLayer : public SerialPort {
  public:
    explicit PortLayer(SerialPort& inner) : inner_(inner) {}

    // The port below, for whoever must reach the line itself (a test clock looking for its
    // scripted fake).
    const SerialPort& Inner() const { return inner_; }

    std::uint16_t OpenPort(const PortRequest& request) override { return inner_.OpenPort(request); }
    void ClosePort() override { inner_.ClosePort(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    LineKind Kind() const override { return inner_.Kind(); }
    int ReadChar() override { return inner_.ReadChar(); }
    bool DataWaiting() override { return inner_.DataWaiting(); }
    std::size_t ReadBlock(char* into, std::size_t most) override {
        return inner_.ReadBlock(into, most);
    }
    void FlushReceive() override { inner_.FlushReceive(); }
    void SendString(std::string_view bytes) override { inner_.SendString(bytes); }
    std::size_t OutputBlock() const override { return inner_.OutputBlock(); }
    bool CarrierGone() override { return inner_.CarrierGone(); }
    void EnableCarrierEvent(bool enabled) override { inner_.EnableCarrierEvent(enabled); }
    bool TakeCarrierEvent() override { return inner_.TakeCarrierEvent(); }
    bool InputBuffered() const override { return inner_.InputBuffered(); }
    int PollDescriptor() const override { return inner_.PollDescriptor(); }
    void NoteQuiet() override { inner_.NoteQuiet(); }
    void NoteReadable() override { inner_.NoteReadable(); }
    int LookIntervalMs() const override { return inner_.LookIntervalMs(); }

  protected:
    SerialPort& inner_;
};

// A layer that turns the bytes it receives into others (drops, merges or translates them).
// It takes what is waiting below a block at a time; what it has made and not yet handed on
// waits in a queue of its own, and is handed on first even after the layer stops translating.
// One read takes at most kTakeLimit bytes from below, so a line that sends nothing the layer
// passes on cannot keep the door from its watches; InputBuffered then still says that more is
// there.
class TranslatingLayer : public PortLayer {
  public:
    static constexpr std::size_t kTakeLimit = 4096;

    using PortLayer::PortLayer;

    int ReadChar() override;
    bool DataWaiting() override;
    std::size_t ReadBlock(char* into, std::size_t most) override;
    bool InputBuffered() const override;

  protected:
    // The block below shared out among the most bytes one byte sent can become here.
    std::size_t BlockFor(std::size_t mostBytesPerByte) const {
        return std::max<std::size_t>(1, inner_.OutputBlock() / mostBytesPerByte);
    }
    // False while the layer lets received bytes through untouched.
    virtual bool Translating() const = 0;
    // Bytes from below, in order, in blocks split anywhere; what they make goes out through
    // Give.
    virtual void Take(std::string_view bytes) = 0;

    void Give(char byte) { received_ += byte; }
    void Give(std::string_view bytes) { received_.append(bytes); }
    // Forgets what was made and not read.
    void DropReceived();
    // Takes what is waiting below, at most most bytes; how many it took.
    std::size_t TakeWaiting(std::size_t most);

  private:
    bool Holding() const { return head_ < received_.size(); }
    void Fill();

    std::string received_;
    std::size_t head_ = 0;
};

}  // namespace platform
