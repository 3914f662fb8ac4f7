// Any bytes a file may hold, through the filter for text from outside and then the colour
// markup, as Display treats a record's field or a library's line: what comes out holds no
// control byte but the markup's own colour sequences, and the filter keeps every byte's place.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/markup.h"
#include "support/terminal_bytes.h"
#include "text/printable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the write's colours; the rest is the file's text.
    const portico::MarkupColours colours{.fg = data[0] & 0x0F,
                                         .bg = (data[0] >> 4) & 0x07,
                                         .blink = (data[0] & 0x80) != 0,
                                         .colourOn = (data[0] & 0x10) == 0};
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string shown =
        text::Printable(bytes, text::Keep::kCodePage437, text::Shown::kMarkOrBlank);
    if (shown.size() != bytes.size()) std::abort();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (static_cast<unsigned char>(shown[i]) < 32) std::abort();
        if (byte >= 32 && shown[i] != bytes[i]) std::abort();
    }
    const portico::MarkedText forms = portico::ApplyMarkup(shown, colours, true);
    if (fakes::ForeignControl(forms.coloured, {}) != std::string_view::npos) std::abort();
    if (fakes::ForeignControl(forms.plain, {}) != std::string_view::npos) std::abort();
    if (forms.plain.size() > shown.size()) std::abort();
    return 0;
}
