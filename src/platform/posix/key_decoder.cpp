/*
 * Turns the bytes a terminal sends into the key strings the door reads: single characters, or
 * extended keys built from a scan code. Feed passes each byte to the handler of the current state,
 * and the state lasts between calls, so a sequence split over two reads is still put together. An
 * ESC may be a key or the start of a sequence, and only time can tell; Timeout settles what is
 * pending once the line has been quiet long enough.
 */
#include "platform/posix/key_decoder.h"

#include <array>
#include <optional>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace platform::posix {
namespace {

constexpr char kEscape = 0x1B;
// Caps what Csi collects from a sequence that never ends.
constexpr std::size_t kMaxSequence = 16;

// Escape sequences after the ESC, with CSI modifiers already taken off ("[1;5A" is "[A").
struct SequenceKey {
    std::string_view sequence;
    char scanCode;
};
// Terminals spell the same key differently: F1 alone is here as "OP", "[P", "[11~" and "[[A". An
// entry must have the form WithoutModifiers leaves, so "[1;5A" would never match. A sequence that
// is not listed gives no key.
constexpr std::array<SequenceKey, 35> kSequences = {{
    {"[A", scan::kUp},   {"[B", scan::kDown},  {"[C", scan::kRight}, {"[D", scan::kLeft},
    {"OA", scan::kUp},   {"OB", scan::kDown},  {"OC", scan::kRight}, {"OD", scan::kLeft},
    {"[H", scan::kHome}, {"OH", scan::kHome},  {"[1~", scan::kHome}, {"[7~", scan::kHome},
    {"OP", scan::kF1},   {"OQ", scan::kF2},    {"OR", scan::kF3},    {"OS", scan::kF4},
    {"[P", scan::kF1},   {"[Q", scan::kF2},    {"[R", scan::kF3},    {"[S", scan::kF4},
    {"[11~", scan::kF1}, {"[12~", scan::kF2},  {"[13~", scan::kF3},  {"[14~", scan::kF4},
    {"[15~", scan::kF5}, {"[17~", scan::kF6},  {"[18~", scan::kF7},  {"[19~", scan::kF8},
    {"[20~", scan::kF9}, {"[21~", scan::kF10}, {"[[A", scan::kF1},   {"[[B", scan::kF2},
    {"[[C", scan::kF3},  {"[[D", scan::kF4},   {"[[E", scan::kF5},
}};

// Scan codes of Alt-A to Alt-Z.
constexpr std::array<char, 26> kAltLetters = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Both cases give the same key: 'C' becomes 'c', index 2, scan code 0x2E. The range test before
// the lookup keeps the index within the table; other bytes have no Alt key here.
std::optional<std::string> AltKey(unsigned char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<unsigned char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return std::nullopt;
    return ExtendedKey(kAltLetters[letter - 'a']);
}

bool IsParameter(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
bool IsIntermediate(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool IsFinal(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// "[15;2~" -> "[15~", "[1;5A" -> "[A": the first parameter names the key, the rest are
// modifiers. Sequences with intermediates are left as they are (and match nothing).
std::string WithoutModifiers(std::string_view sequence) {
    // Anything that is not a CSI sequence is returned unchanged, and the length test keeps the
    // substr below in range.
    if (sequence.size() < 2 || sequence[0] != '[') return std::string(sequence);
    const char final = sequence.back();
    const std::string_view parameters = sequence.substr(1, sequence.size() - 2);
    // Without a semicolon find returns npos and the whole parameter text is taken. For "[15;2~"
    // the parameters are "15;2" and the first is "15".
    const std::string_view first = parameters.substr(0, parameters.find(';'));
    if (final == '~') return "[" + std::string(first) + "~";
    // A letter names the key by itself, so an absent first parameter or a 1 is dropped; "[2A"
    // keeps its parameter and matches nothing.
    if (first.empty() || first == "1") return std::string("[") + final;
    return std::string(sequence);
}

}  // namespace

std::vector<std::string> KeyDecoder::Feed(std::string_view bytes) {
    std::vector<std::string> keys;
    for (char c : bytes)
        Byte(static_cast<unsigned char>(c), keys);
    return keys;
}

std::vector<std::string> KeyDecoder::Timeout(int elapsedMs) {
    std::vector<std::string> keys;
    // Too early to decide: the pending state is left alone for the bytes that may still come.
    if (elapsedMs < kEscapeTimeoutMs) return keys;
    // State and bytes are taken out before the reset, so the decoder is back in the ground state
    // when the pending bytes are replayed through Ground below.
    const State state = state_;
    const std::string pending = std::move(sequence_);
    state_ = State::kGround;
    sequence_.clear();
    switch (state) {
        case State::kGround:
        case State::kUtf8:  // an unfinished character is dropped
            break;
        case State::kEscape:
            keys.emplace_back(1, kEscape);
            break;
        case State::kSs3:  // ESC O: the sysop typed Alt-O
            // Escape keeps back a capital O because it may begin a sequence. The dereference
            // relies on 'O' being a letter, for which AltKey has a value.
            keys.push_back(*AltKey('O'));
            break;
        case State::kCsi:
        case State::kLinuxFunction:
            // ESC and the bytes typed after it, as they came.
            keys.emplace_back(1, kEscape);
            // ESC, '[' and '1' followed by silence come out as three keys. The pending bytes hold
            // no ESC, so replaying them cannot start a new sequence.
            for (char c : pending)
                Ground(static_cast<unsigned char>(c), keys);
            break;
    }
    return keys;
}

void KeyDecoder::Byte(unsigned char byte, std::vector<std::string>& keys) {
    switch (state_) {
        case State::kGround:
            Ground(byte, keys);
            break;
        case State::kEscape:
            Escape(byte, keys);
            break;
        case State::kCsi:
            Csi(byte, keys);
            break;
        case State::kSs3:
            // Reset before the byte is handled, since Ground may itself enter a new state: in ESC
            // O ESC the last byte starts a new sequence.
            state_ = State::kGround;
            if (IsFinal(byte)) {
                // The prefix is put back by hand because this state stores nothing in sequence_.
                Finish("O" + std::string(1, static_cast<char>(byte)), keys);
            } else {
                Ground(byte, keys);
            }
            break;
        case State::kLinuxFunction:
            state_ = State::kGround;
            if (IsFinal(byte)) {
                Finish("[[" + std::string(1, static_cast<char>(byte)), keys);
            } else {
                Ground(byte, keys);
            }
            break;
        case State::kUtf8:
            Utf8(byte, keys);
            break;
    }
}

void KeyDecoder::Ground(unsigned char byte, std::vector<std::string>& keys) {
    if (byte == kEscape) {
        state_ = State::kEscape;
        sequence_.clear();
    } else if (byte == 0x7F) {
        keys.emplace_back(1, '\b');
    } else if (byte == 0) {
        // Ctrl-Space: a NUL alone would read as half an extended key.
    } else if (byte < 0x80) {
        keys.emplace_back(1, static_cast<char>(byte));
    } else if (encoding_ == Encoding::kEightBit) {
        // 0xE1 without its top bit is 'a', so it gives Alt-A. A byte that is not a letter after
        // masking gives no key.
        if (auto alt = AltKey(byte & 0x7F)) keys.push_back(*alt);  // the meta bit
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::kUtf8;
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits: 0xE2
        // announces two and leaves 0x02.
        continuationBytes_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        codePoint_ = byte & (0x3F >> continuationBytes_);
    }
    // Stray continuation bytes and invalid leads are dropped.
}

// '[' and 'O' are tested before the letters because they may open a sequence; other letters become
// Alt keys at once. A byte that fits none of these makes the ESC a key of its own and is then
// handled afresh, so ESC and '1' give two keys.
void KeyDecoder::Escape(unsigned char byte, std::vector<std::string>& keys) {
    if (byte == '[') {
        state_ = State::kCsi;
        sequence_ = "[";
    } else if (byte == 'O') {
        state_ = State::kSs3;
    } else if (byte == kEscape) {
        keys.emplace_back(1, kEscape);  // the first ESC was a key; the second starts anew
    } else if (auto alt = AltKey(byte)) {
        state_ = State::kGround;
        keys.push_back(*alt);
    } else {
        state_ = State::kGround;
        keys.emplace_back(1, kEscape);
        Ground(byte, keys);
    }
}

void KeyDecoder::Csi(unsigned char byte, std::vector<std::string>& keys) {
    // Must come first: '[' is also in the range of final bytes and would end the sequence here.
    if (byte == '[' && sequence_ == "[") {
        state_ = State::kLinuxFunction;
        sequence_ = "[[";
    } else if (IsParameter(byte) || IsIntermediate(byte)) {
        // Beyond the cap, bytes are still consumed but not stored, so the rest of a long sequence
        // does not turn into typed characters.
        if (sequence_.size() < kMaxSequence) sequence_ += static_cast<char>(byte);
    } else if (IsFinal(byte)) {
        state_ = State::kGround;
        sequence_ += static_cast<char>(byte);
        Finish(WithoutModifiers(sequence_), keys);
    } else {
        // A control code or a high byte cannot be part of a key's sequence: the sequence is
        // dropped and the byte taken as it is.
        state_ = State::kGround;
        Ground(byte, keys);
    }
}

void KeyDecoder::Utf8(unsigned char byte, std::vector<std::string>& keys) {
    // The byte that broke the character off is not lost: it is decoded from the ground state, and
    // may be an ESC.
    if ((byte & 0xC0) != 0x80) {
        state_ = State::kGround;  // the character broke off: drop it
        Ground(byte, keys);
        return;
    }
    // Each continuation byte adds six bits: 0xC3 leaves 0x03, and 0xA9 makes it 0xE9, the letter
    // é.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--continuationBytes_ > 0) return;
    state_ = State::kGround;
    // Values below 0x80 are refused because they would read as ASCII or control keys: the bytes E0
    // 80 8D add up to 0x0D, and must not come out as Enter.
    if (auto cp437 = UnicodeToCp437(codePoint_); cp437 && *cp437 >= 0x80) {
        keys.emplace_back(1, static_cast<char>(*cp437));
    }
}

void KeyDecoder::Finish(std::string_view sequence, std::vector<std::string>& keys) {
    // The view passed in must not point into sequence_, which is emptied before the search; the
    // callers pass strings of their own.
    sequence_.clear();
    for (const SequenceKey& entry : kSequences) {
        if (entry.sequence == sequence) {
            keys.push_back(ExtendedKey(entry.scanCode));
            return;
        }
    }
}

}  // namespace platform::posix
