/*
 * Turns BASIC-style number text into doubles, rounds doubles into 16- and 32-bit fields, and
 * writes integers back as text. Val picks the radix or decimal reader from the first characters
 * and passes it one shared cursor, so each reader continues where the last look stopped. Malformed
 * text raises no error: reading just stops, and no digits means zero. The integer conversions
 * round first and clamp afterwards.
 */
#include "text/basic_number.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace text {
namespace {

// Walks the characters of a text the way VAL sees them: blanks, tabs and line feeds do not
// exist for it.
class ValCursor {
  public:
    // Skipping here and after every step keeps pos_ at the end or on a character that counts, so
    // Peek never returns a blank and "1 5" reads as 15.
    explicit ValCursor(std::string_view s) : s_(s) { Skip(); }

    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
    void Next() {
        ++pos_;
        Skip();
    }

  private:
    void Skip() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n')) {
            ++pos_;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A digit too large for the base gives -1 just like a non-digit, so '8' ends an octal number.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

// &H and &O numbers: up to four digits read as a 16-bit integer and up to eight as a 32-bit
// one, so &HFFFF is -1 as in BASIC.
double RadixNumber(ValCursor& in, int base) {
    std::uint64_t value = 0;
    int digits = 0;
    for (int d = DigitValue(in.Peek(), base); d >= 0; d = DigitValue(in.Peek(), base)) {
        // Growth stops at 2^56 so that the multiplication cannot overflow 64 bits; later digits
        // are still counted and consumed.
        if (value < (std::uint64_t{1} << 56)) value = value * static_cast<unsigned>(base) + d;
        ++digits;
        in.Next();
    }
    // Width comes from the digits written, leading zeros included: &H8000 is 16 bits and gives
    // 32768 - 65536 = -32768, while &H08000 is 20 bits and stays 32768.
    const std::uint64_t bits = static_cast<std::uint64_t>(base == 16 ? 4 : 3) * digits;
    if (bits <= 16 && value >= 0x8000 && value <= 0xFFFF)
        return static_cast<double>(value) - 65536.0;
    if (bits <= 32 && value >= 0x80000000ULL && value <= 0xFFFFFFFFULL) {
        return static_cast<double>(value) - 4294967296.0;
    }
    return static_cast<double>(value);
}

double DecimalNumber(ValCursor& in) {
    std::string digits;  // mantissa for strtod, built from the digits VAL accepts
    while (IsDigit(in.Peek())) {
        digits += in.Peek();
        in.Next();
    }
    if (in.Peek() == '.') {
        digits += '.';
        in.Next();
        while (IsDigit(in.Peek())) {
            digits += in.Peek();
            in.Next();
        }
    }
    if (digits.empty() || digits == ".") return 0.0;
    const char e = in.Peek();
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
        in.Next();
        // BASIC's D exponent is rewritten as "e", which strtod understands: "1.5D2" becomes
        // "1.5e2", or 150.
        std::string exponent = "e";
        if (in.Peek() == '+' || in.Peek() == '-') {
            exponent += in.Peek();
            in.Next();
        }
        bool any = false;
        while (IsDigit(in.Peek())) {
            if (exponent.size() < 8) exponent += in.Peek();
            any = true;
            in.Next();
        }
        // An exponent letter without digits is consumed but adds nothing, so "5E" gives 5.
        if (any) digits += exponent;
    }
    return std::strtod(digits.c_str(), nullptr);
}

template <typename Int>
Int Saturate(double x) {
    if (std::isnan(x)) return 0;
    const double r = RoundHalfEven(x);
    // The limits are tested before the cast, because casting an out-of-range double is undefined.
    // 32767.5 rounds to 32768 and is stored as 32767 in 16 bits; infinities end at the limits too.
    if (r <= static_cast<double>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(r);
}

}  // namespace

double Val(std::string_view s) {
    ValCursor in(s);
    if (in.Peek() == '&') {
        in.Next();
        if (in.Peek() == 'H' || in.Peek() == 'h') {
            in.Next();
            return RadixNumber(in, 16);
        }
        if (in.Peek() == 'O' || in.Peek() == 'o') in.Next();
        return RadixNumber(in, 8);
    }
    double sign = 1.0;
    if (in.Peek() == '-' || in.Peek() == '+') {
        if (in.Peek() == '-') sign = -1.0;
        in.Next();
    }
    return sign * DecimalNumber(in);
}

double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    const double down = std::floor(x);
    const double fraction = x - down;
    if (fraction < 0.5) return down;
    if (fraction > 0.5) return down + 1.0;
    // Exactly half: -2.5 has floor -3, which is odd, so the result is -2.
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

std::int16_t ToInt16(double x) {
    return Saturate<std::int16_t>(x);
}
std::int32_t ToInt32(double x) {
    return Saturate<std::int32_t>(x);
}

// The result is a view into s and lives no longer than its storage. Unlike in Val, a blank after
// the sign or between digits ends the number.
std::string_view LeadingInteger(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    std::size_t end = start;
    if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
    const std::size_t digits = end;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9')
        ++end;
    if (end == digits) return {};
    return s.substr(start, end - start);
}

std::string Str(long long n) {
    // Negating as unsigned keeps the most negative value from overflowing.
    if (n < 0) return "-" + std::to_string(-static_cast<unsigned long long>(n));
    return " " + std::to_string(n);
}

}  // namespace text
