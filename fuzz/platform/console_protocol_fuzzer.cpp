// Arbitrary bytes as a door's console stream reaching salvia-console, or a viewer's reaching
// a door: cut into frames and applied as each side applies them. Never a crash, a frame
// applied whole or not at all, the cursor always on the screen, and an update's encoding of
// any two screens rebuilding the second from the first.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console_protocol.h"

namespace protocol = platform::console_protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    protocol::FrameReader reader;
    protocol::ScreenFrame screen;
    protocol::ScreenFrame previous;
    // In two pieces, to exercise frames split across reads.
    for (const std::string_view piece : {bytes.substr(0, size / 3), bytes.substr(size / 3)}) {
        reader.Feed(piece);
        while (const auto message = reader.Next()) {
            const protocol::ScreenFrame before = screen;
            bool applied = true;
            switch (static_cast<protocol::Type>(message->type)) {
                case protocol::Type::kHello:
                    (void)protocol::DecodeHello(message->payload);
                    break;
                case protocol::Type::kStatus:
                    (void)protocol::DecodeStatus(message->payload);
                    break;
                case protocol::Type::kSnapshot:
                    applied = protocol::ApplySnapshot(message->payload, screen);
                    break;
                case protocol::Type::kUpdate:
                    applied = protocol::ApplyUpdate(message->payload, screen);
                    break;
                case protocol::Type::kKey:
                    (void)protocol::DecodeKey(message->payload);
                    break;
                default:
                    break;
            }
            if (!applied && !(screen == before)) std::abort();
            if (screen.cursorRow < 1 || screen.cursorRow > 25 || screen.cursorColumn < 1 ||
                screen.cursorColumn > 80) {
                std::abort();
            }
            // Whatever the screens, the door's encoding of the change rebuilds the new one.
            protocol::ScreenFrame rebuilt = previous;
            const std::string update = protocol::EncodeUpdate(previous, screen);
            if (!update.empty()) {
                protocol::FrameReader again;
                again.Feed(update);
                const auto frame = again.Next();
                if (!frame) std::abort();
                const bool ok = frame->type == 'S'
                                    ? protocol::ApplySnapshot(frame->payload, rebuilt)
                                    : protocol::ApplyUpdate(frame->payload, rebuilt);
                if (!ok) std::abort();
            }
            if (!(rebuilt == screen)) std::abort();
            previous = screen;
        }
    }
    return 0;
}
