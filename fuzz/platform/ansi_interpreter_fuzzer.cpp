// Arbitrary bytes through the local screen's ANSI interpreter, as screen files and caller
// replies reach it: never a crash, and the cursor always on the screen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ScreenModel screen;
    if (size > 0) screen.SetWindow(1, data[0] % 2 == 0 ? 23 : 25);
    platform::AnsiInterpreter ansi(screen);
    // Two writes, to exercise sequences split across them.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ansi.Write(bytes.substr(0, size / 2));
    ansi.Write(bytes.substr(size / 2));
    if (screen.CursorRow() < 1 || screen.CursorRow() > 25 || screen.CursorColumn() < 1 ||
        screen.CursorColumn() > 80) {
        std::abort();
    }
    return 0;
}
