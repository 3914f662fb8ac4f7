/*
 * Each function edits its own copy of a termios and returns it, so no device changes until a
 * caller applies the result, as the console view does with tcsetattr. Flags are cleared or set one
 * by one on top of what the terminal already had, and whatever is not named is carried over. The
 * speed lookup stands apart and is a plain table search.
 */
#include "platform/posix/line_settings.h"

#include <array>
#include <utility>

namespace platform::posix {

termios RawLineSettings(termios settings, int flowControl) {
    const bool xonXoff = flowControl == 1 || flowControl == 3;
    const bool rtsCts = flowControl == 2 || flowControl == 3;

    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
    // Has to follow the mask above, which clears both bits whatever the line had. With flowControl
    // 3 this branch and the CRTSCTS one below both apply; with 0 or 7 neither does.
    if (xonXoff) settings.c_iflag |= IXON | IXOFF;
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT |
                                               ECHOKE | ICANON | ISIG | IEXTEN);
    settings.c_cflag |= CREAD;
    if (rtsCts) {
        settings.c_cflag |= CRTSCTS;
    } else {
        settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    // These two count only because ICANON is cleared above: a blocking read waits without a time
    // limit for the first byte.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

termios KeepLineUp(termios settings) {
    settings.c_cflag |= CLOCAL;
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    return settings;
}

// A speed_t is a code that need not equal the rate, hence a search instead of a cast.
int BitsPerSecond(speed_t speed) {
    static constexpr std::array<std::pair<speed_t, int>, 30> kSpeeds = {{
        {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
        {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
        {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
        {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
        {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
        {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
        {B3500000, 3500000}, {B4000000, 4000000},
    }};
    for (const auto& [constant, bits] : kSpeeds) {
        if (constant == speed) return bits;
    }
    return 0;
}

// Milder than RawLineSettings: c_cflag is left alone, and so are IGNBRK, IUCLC and IMAXBEL.
termios ConsoleSettings(termios settings) {
    settings.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                               IXON | IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &=
        ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

}  // namespace platform::posix
