/*
 * Serves reads from a queue of bytes that the derived layer's Take has made out of blocks from the
 * port below. What is queued goes out first; after that a read passes straight through if the
 * layer is not translating, and otherwise calls Fill. Fill clears the spent queue, then takes
 * blocks until something is made.
 */
#include "platform/port_layer.h"

#include <array>
#include <cstring>

namespace platform {

void TranslatingLayer::DropReceived() {
    received_.clear();
    head_ = 0;
}

std::size_t TranslatingLayer::TakeWaiting(std::size_t most) {
    std::array<char, kTakeLimit> block;
    const std::size_t count = inner_.ReadBlock(block.data(), std::min(most, block.size()));
    if (count > 0) Take(std::string_view(block.data(), count));
    return count;
}

// Takes blocks from below until something is made, none is waiting, or the limit is reached.
void TranslatingLayer::Fill() {
    if (Holding()) return;
    DropReceived();
    // taken counts bytes from below, not bytes made, so input that Take drops altogether still
    // ends the loop at kTakeLimit.
    for (std::size_t taken = 0; taken < kTakeLimit && received_.empty();) {
        const std::size_t count = TakeWaiting(kTakeLimit - taken);
        if (count == 0) return;
        taken += count;
    }
}

int TranslatingLayer::ReadChar() {
    if (!Holding()) {
        if (!Translating()) return inner_.ReadChar();
        Fill();
        if (!Holding()) return 0;
    }
    // The cast keeps bytes above 0x7F from coming out negative.
    return static_cast<unsigned char>(received_[head_++]);
}

bool TranslatingLayer::DataWaiting() {
    if (Holding()) return true;
    if (!Translating()) return inner_.DataWaiting();
    Fill();
    return Holding();
}

std::size_t TranslatingLayer::ReadBlock(char* into, std::size_t most) {
    if (!Holding()) {
        if (!Translating()) return inner_.ReadBlock(into, most);
        Fill();
    }
    const std::size_t count = std::min(most, received_.size() - head_);
    std::memcpy(into, received_.data() + head_, count);
    head_ += count;
    return count;
}

bool TranslatingLayer::InputBuffered() const {
    return Holding() || inner_.InputBuffered();
}

}  // namespace platform
