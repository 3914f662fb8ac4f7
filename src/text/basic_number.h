#pragma once
// Numbers read from and written into text the way BASIC does it (VAL and STR$), and the
// rounding that goes with storing a value in an integer field.

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// BASIC's VAL: the leading number of s. Blanks, tabs and line feeds are skipped wherever they
// stand; then an optional sign, digits with an optional decimal point and an exponent (E or D),
// or &H / &O (or & alone) followed by hexadecimal / octal digits. Reading ends at the first
// character that cannot continue the number; no number at all gives 0.
// "2400 BAUD,N,8,1" gives 2400, "1:" gives 1, "1 5" gives 15, "&HFF" gives 255.
double Val(std::string_view s);

// x rounded to the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double x);

// x rounded half-even and stored in a field of that width; values beyond the field's range
// saturate at its limits, and NaN gives 0.
std::int16_t ToInt16(double x);
std::int32_t ToInt32(double x);

// VAL rounded into a 16- or 32-bit field: the usual way a drop-file number is read.
inline std::int16_t ValInt16(std::string_view s) {
    return ToInt16(Val(s));
}
inline std::int32_t ValInt32(std::string_view s) {
    return ToInt32(Val(s));
}

// The leading whole number of s as a line of settings holds it: blanks and tabs before it
// skipped, then an optional sign and the decimal digits, as far as they go ("2 ; our zone"
// gives "2"). Empty when no digit stands there.
std::string_view LeadingInteger(std::string_view s);

// BASIC's STR$ of an integer: a blank (or "-") for the sign, then the digits. 5 gives " 5".
std::string Str(long long n);

}  // namespace text
