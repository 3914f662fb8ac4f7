#pragma once
// Interprets what the door and ANSI screen files write to the local screen.
//
// Supported (ECMA-48 / ANSI.SYS):
//   CUP  ESC [ r ; c H     cursor position (missing parameters are 1)
//   HVP  ESC [ r ; c f     the same
//   CUU  ESC [ n A         cursor up n (default 1)
//   CUD  ESC [ n B         cursor down n
//   CUF  ESC [ n C         cursor forward n
//   CUB  ESC [ n D         cursor back n
//   SGR  ESC [ ... m       0 reset, 1 bold, 5 blink, 7 reverse, 30-37 foreground, 40-47 background
//   ED   ESC [ 2 J         clear the text window, cursor home
//   EL   ESC [ K           clear to the end of the row (0K; 1K and 2K also)
//   SCOSC ESC [ s          save the cursor
//   SCORC ESC [ u          restore the cursor
//   CR LF BS HT            as a console does; BEL and SUB are dropped (text from a caller or
//                          a file never rings the sysop's bell); other control characters
//                          (NUL included) are stored as characters and show their glyphs
// Anything else is consumed and ignored. The parser keeps its state across writes, so a
// sequence split over two writes still works; CAN and SUB cancel a sequence.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/screen_model.h"

namespace platform {

class AnsiInterpreter {
  public:
    explicit AnsiInterpreter(ScreenModel& screen) : screen_(screen) {}

    void Write(std::string_view bytes);

    enum class State : std::uint8_t { kGround, kEscape, kCsiParam, kCsiIgnore };
    State CurrentState() const { return state_; }

    static constexpr int kMaxParameters = 16;
    static constexpr int kMissing = -1;

  private:
    friend struct AnsiActions;

    void Byte(std::uint8_t byte);
    int Parameter(int index, int fallback) const;
    void Dispatch(std::uint8_t final);

    // CSI handlers, named by mnemonic.
    void CUP();
    void CUU();
    void CUD();
    void CUF();
    void CUB();
    void SGR();
    void ED();
    void EL();
    void SCOSC();
    void SCORC();

    ScreenModel& screen_;
    State state_ = State::kGround;
    std::array<int, kMaxParameters> parameters_{};
    int parameterCount_ = 0;
    bool privateMarker_ = false;
    int savedRow_ = 1;
    int savedColumn_ = 1;
};

}  // namespace platform
