/*
 * Translates received bytes on demand: while translation is on, a read or a waiting check calls
 * Fill, which pulls bytes from the port below until Take has queued something through Give.
 */
#include "platform/port_layer.h"

namespace platform {

void TranslatingLayer::DropReceived() {
    received_.clear();
    head_ = 0;
}

bool TranslatingLayer::TakeOne() {
    if (!inner_.InputBuffered() && !inner_.DataWaiting()) return false;
    Take(static_cast<std::uint8_t>(inner_.ReadChar()));
    return true;
}

// Takes bytes from below until one is made, none is waiting, or the limit is reached.
void TranslatingLayer::Fill() {
    if (head_ < received_.size()) return;
    // Reached only once every queued byte has been read, so nothing unread is lost.
    DropReceived();
    for (std::size_t n = 0; n < kTakeLimit && received_.empty(); ++n) {
        if (!TakeOne()) return;
    }
}

int TranslatingLayer::ReadChar() {
    if (!Translating()) return inner_.ReadChar();
    Fill();
    if (head_ >= received_.size()) return 0;
    // The cast keeps high bytes positive: 0xE9 gives 233, not -23.
    return static_cast<unsigned char>(received_[head_++]);
}

bool TranslatingLayer::DataWaiting() {
    if (!Translating()) return inner_.DataWaiting();
    Fill();
    return head_ < received_.size();
}

bool TranslatingLayer::InputBuffered() const {
    return head_ < received_.size() || inner_.InputBuffered();
}

}  // namespace platform
