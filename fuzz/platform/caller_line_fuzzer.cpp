// Arbitrary bytes from a caller through the line's layers as the door stacks them, telnet (on)
// under UTF-8: never a crash, never more bytes read than came, every answer the telnet layer
// sends a whole three-byte command, and a read that always ends. Whatever the bytes left
// unfinished (a subnegotiation that never ends, a command cut short, half a character), the
// caller's plain typing after them still reaches the door.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/charset_port.h"
#include "platform/telnet_port.h"

namespace {

// The line: the fuzzer's bytes to read, and what the layers send.
class ScriptedLine final : public platform::SerialPort {
  public:
    explicit ScriptedLine(std::string_view bytes) : bytes_(bytes) {}
    std::string sent;

    std::uint16_t OpenPort(const platform::PortRequest&) override { return 0; }
    void ClosePort() override {}
    bool IsOpen() const override { return true; }
    platform::LineKind Kind() const override { return platform::LineKind::kTcpSocket; }
    int ReadChar() override {
        if (at_ >= bytes_.size()) return 0;
        return static_cast<unsigned char>(bytes_[at_++]);
    }
    bool DataWaiting() override { return at_ < bytes_.size(); }
    void FlushReceive() override { at_ = bytes_.size(); }
    void SendString(std::string_view bytes) override { sent.append(bytes); }
    std::size_t OutputBlock() const override { return platform::kUnpacedBlock; }
    bool CarrierGone() override { return false; }
    void EnableCarrierEvent(bool) override {}
    bool TakeCarrierEvent() override { return false; }
    bool InputBuffered() const override { return at_ < bytes_.size(); }
    int PollDescriptor() const override { return -1; }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's bytes, then a caller typing: more than the longest subnegotiation, so no
    // state of the parser can hold it, and a word that must arrive whole.
    constexpr std::string_view kWord = "after";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.append(platform::TelnetPort::kSubnegotiationLimit, '.');
    bytes.append(kWord);
    ScriptedLine line(bytes);
    platform::TelnetPort telnet(line, platform::TelnetPort::Mode::kOn);
    platform::CharsetPort caller(telnet, platform::Charset::kUtf8);
    caller.OpenPort({});
    const std::size_t offer = line.sent.size();

    std::string read;
    // Each pass takes at least one byte from the line or ends: the loop is bounded.
    for (std::size_t pass = 0; pass <= bytes.size() + 1 && line.InputBuffered(); ++pass) {
        while (caller.DataWaiting())
            read += static_cast<char>(caller.ReadChar());
    }
    if (line.InputBuffered() || read.size() > bytes.size()) std::abort();
    if (!read.ends_with(kWord)) std::abort();
    const std::string_view answers = std::string_view(line.sent).substr(offer);
    if (answers.size() % 3 != 0) std::abort();
    for (std::size_t i = 0; i < answers.size(); i += 3) {
        const auto command = static_cast<std::uint8_t>(answers[i + 1]);
        if (static_cast<std::uint8_t>(answers[i]) != 0xFF || command < 251) std::abort();
    }
    return 0;
}
