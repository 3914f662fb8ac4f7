// Any bytes a caller's terminal may send, through the key decoder as GetInput drives it: a
// quiet spell on the line settles what the decoder holds. Every character key is a byte the
// caller sent, the decoder gives no more keys than bytes came, and it never holds anything
// once the line has been quiet long enough.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "framework/caller_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    portico::CallerKeyDecoder decoder;
    std::size_t keys = 0;
    std::int64_t now = 0;
    const auto take = [&](std::optional<portico::CallerKey> key, bool fromByte, std::uint8_t byte) {
        if (!key) return;
        ++keys;
        // A character given for a byte is that byte or the ESC that the byte showed alone.
        if (fromByte && !key->IsFunction() && key->character != byte && key->character != 0x1b)
            std::abort();
    };
    for (std::size_t i = 0; i < size; ++i) {
        // Every seventh byte comes after a pause long enough to settle a lone ESC.
        now += i % 7 == 6 ? portico::kLoneEscapeMs + 50 : 1;
        while (decoder.Replaying())
            take(decoder.Settle(now), false, 0);
        if (const std::optional<std::int64_t> due = decoder.DeadlineMs(); due && *due <= now)
            take(decoder.Settle(now), false, 0);
        take(decoder.Feed(data[i], now), true, data[i]);
    }
    for (int i = 0; i < 3; ++i)
        take(decoder.Settle(now + portico::kLoneEscapeMs), false, 0);
    if (decoder.DeadlineMs()) std::abort();
    if (keys > size) std::abort();
    return 0;
}
