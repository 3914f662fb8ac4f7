#pragma once
// Terminal settings of the caller's line for the session, as pure functions of the settings
// the line had, so that they can be checked without a device.

#include <termios.h>

namespace platform::posix {

// Raw bytes both ways: no echo, no line editing, no signals from control keys, no CR/LF
// translation, all 8 bits passed; reads return as soon as one byte is there. The speed and
// the character format (size, parity, stop bits) stay as they were. flowControl as the door
// asks for it: 1 XON/XOFF (IXON, IXOFF), 2 RTS/CTS (CRTSCTS), 3 both, anything else neither.
termios RawLineSettings(termios settings, int flowControl);

// For a device the door opens itself: CLOCAL set, because the door watches DCD itself and the
// kernel must neither hang the line up nor signal whoever owns it; HUPCL cleared, so that
// closing the device never drops DTR and with it the caller.
termios KeepLineUp(termios settings);

// The bits per second a termios speed stands for; 0 for B0 (hang up) and unknown values.
int BitsPerSecond(speed_t speed);

// The sysop's console terminal while a view draws on it: keys come as they are typed, one
// byte at a time, without echo, line editing, signals, flow control (Ctrl-S, Ctrl-Q and
// Ctrl-C are keys) or CR translation; and the view's bytes reach the screen exactly as
// written (no output processing: a LF is a LF). The character format stays as it was.
termios ConsoleSettings(termios settings);

}  // namespace platform::posix
