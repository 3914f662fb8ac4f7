#pragma once
// The attachable console's protocol: how a door shows its sysop's console to salvia-console
// over a Unix-domain stream socket, and how the viewer's keys come back. Version 1.
//
// Every message is a frame: its type (one byte), the length of its payload (two bytes,
// little-endian, at most kMaxPayload) and the payload. Numbers are unsigned and
// little-endian, their size in bytes given in brackets; a text is a one-byte length and that
// many bytes of code page 437. A receiver skips a frame of a type it does not know, so a later
// version can add messages; a frame longer than kMaxPayload, or a known message that does not
// parse, ends the connection.
//
// Door to viewer. On a new connection: Hello, Status, Snapshot; then Update, Snapshot,
// Status and Bell as things happen.
//   'H' Hello     "SLVC", version [2], rows [1] (25), columns [1] (80), node [2]
//   'I' Status    node [2], minutes on [2], minutes left [2], then the texts caller,
//                 activity and notice (what the caller is doing; what the sysop should know)
//   'S' Snapshot  the cursor: row [1], column [1], visible [1] (1 or 0); then every cell,
//                 row by row, as its character [1] and PC attribute [1]
//   'U' Update    the cursor as in Snapshot; then runs of changed cells, each: row [1],
//                 first column [1], count [1] and count cells as in Snapshot
//   'B' Bell      no payload: the door rang its own bell
// Viewer to door:
//   'K' Key       one key of the sysop's keyboard in the PC form: a character, or NUL and
//                 the scan code (platform/keyboard.h)
// Door to door:
//   'T' Taken     no payload: a newer door of the node has taken the node's socket name and
//                 moved this door's socket to a name of its own (run_folder.h); the door
//                 finds that name itself and trusts nothing else of the message
//
// Updates follow one another, each against the screen the one before left. A viewer that
// cannot keep up is not queued what it missed: once it has read what it was sent, it gets a
// new Snapshot. The door reads nothing but keys from a viewer, and only from a viewer of its
// own user.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_console.h"
#include "platform/screen_model.h"

namespace platform::console_protocol {

inline constexpr int kVersion = 1;
inline constexpr std::size_t kMaxPayload = 8192;
inline constexpr std::size_t kHeaderSize = 3;
inline constexpr std::string_view kMagic = "SLVC";

enum class Type : char {
    kHello = 'H',
    kStatus = 'I',
    kSnapshot = 'S',
    kUpdate = 'U',
    kBell = 'B',
    kKey = 'K',
    kTaken = 'T',
};

struct Message {
    char type = 0;
    std::string payload;
};

struct Hello {
    int version = 0;
    int rows = 0;
    int columns = 0;
    int node = 0;
};

// The screen as the protocol carries it: every cell and the cursor.
struct ScreenFrame {
    static constexpr std::size_t kCells = ScreenModel::kRows * ScreenModel::kColumns;
    std::array<Cell, kCells> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = true;

    static ScreenFrame Of(const ScreenModel& screen);
    // Puts the frame's cells and cursor on a screen model (a viewer's copy of the door's).
    void ShowOn(ScreenModel& screen) const;
    friend bool operator==(const ScreenFrame&, const ScreenFrame&) = default;
};

std::string EncodeHello(int node);
std::string EncodeStatus(const NodeStatus& status);
std::string EncodeSnapshot(const ScreenFrame& frame);
// What turns before into after: empty when nothing changed; a Snapshot when that is shorter.
std::string EncodeUpdate(const ScreenFrame& before, const ScreenFrame& after);
std::string EncodeBell();
std::string EncodeTaken();
// A key of one or two bytes; longer keys are not keys and give an empty frame.
std::string EncodeKey(std::string_view key);

// Cuts a byte stream into messages.
class FrameReader {
  public:
    void Feed(std::string_view bytes);
    // The next whole message, if one has arrived.
    std::optional<Message> Next();
    // True once a frame longer than kMaxPayload came: nothing more can be read.
    bool Broken() const { return broken_; }
    // Bytes held for messages not yet whole.
    std::size_t Pending() const { return buffer_.size() - head_; }

  private:
    std::string buffer_;
    std::size_t head_ = 0;
    bool broken_ = false;
};

std::optional<Hello> DecodeHello(std::string_view payload);
std::optional<NodeStatus> DecodeStatus(std::string_view payload);
// Each applies a message to frame; false, with frame unchanged, when it does not parse.
bool ApplySnapshot(std::string_view payload, ScreenFrame& frame);
bool ApplyUpdate(std::string_view payload, ScreenFrame& frame);
std::optional<std::string> DecodeKey(std::string_view payload);

}  // namespace platform::console_protocol
