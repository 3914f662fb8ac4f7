#pragma once
// Local date and time of day as the door's clock gives them, and the texts made from them.

#include <cstdint>
#include <string>

namespace text {

struct CivilTime {
    int year = 1980;  // four digits
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// "HH:MM:SS", two digits each, 24-hour.
std::string TimeText(const CivilTime& t);

// "HH:MM": the first five characters of TimeText.
std::string HourMinuteText(const CivilTime& t);

// "MM-DD-YYYY".
std::string DateText(const CivilTime& t);

// "MM-DD-YY".
std::string ShortDateText(const CivilTime& t);

// Hours x 60 + minutes.
int MinuteOfDay(const CivilTime& t);

// Hours x 3600 + minutes x 60 + seconds, the seconds rounded up when the hundredths are 50 or
// more (the clock text the door reads its seconds from rounds that way).
std::int32_t SecondsOfDay(const CivilTime& t);

// Days since 1 January 1970 of the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day);

// The civil time ms milliseconds after t (ms may be negative).
CivilTime AddMilliseconds(const CivilTime& t, std::int64_t ms);

// Two digits, zero-padded, of a number 0-99.
std::string TwoDigits(int n);

}  // namespace text
