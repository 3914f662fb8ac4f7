/*
 * Formats dates and times as text and does calendar arithmetic by way of a day count.
 * AddMilliseconds goes to milliseconds since 1970 through DaysFromCivil and back through
 * CivilFromDays, so midnight, month ends and leap days need no cases of their own.
 */
#include "text/civil_time.h"

namespace text {

std::string TwoDigits(int n) {
    // Folds any number into 0-99 so that exactly two digits come out: 123 gives 23, -5 gives 95.
    n = ((n % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string TimeText(const CivilTime& t) {
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string HourMinuteText(const CivilTime& t) {
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

std::string DateText(const CivilTime& t) {
    std::string year = std::to_string(t.year);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + year;
}

std::string ShortDateText(const CivilTime& t) {
    return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year % 100);
}

int MinuteOfDay(const CivilTime& t) {
    return t.hour * 60 + t.minute;
}

std::int32_t SecondsOfDay(const CivilTime& t) {
    // The rounding can give 86400: 23:59:59.500 is 86399 + 1.
    return t.hour * 3600 + t.minute * 60 + t.second + (t.millisecond >= 500 ? 1 : 0);
}

// Howard Hinnant's days_from_civil.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Division truncates towards zero, so negative years are shifted first to round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, 719468 those from 1 March of year 0 to 1 January 1970.
    return era * 146097 + doe - 719468;
}

namespace {

CivilTime CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0 is March, 9 December, 10 January.
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

}  // namespace

CivilTime AddMilliseconds(const CivilTime& t, std::int64_t ms) {
    constexpr std::int64_t kDay = 86'400'000;
    std::int64_t total = DaysFromCivil(t.year, t.month, t.day) * kDay +
                         ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond + ms;
    std::int64_t days = total / kDay;
    std::int64_t rest = total % kDay;
    // A time before 1970 leaves a negative remainder: -1 ms becomes day -1 with 86399999 ms,
    // 23:59:59.999 on 31 December 1969.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    CivilTime out = CivilFromDays(days);
    out.hour = static_cast<int>(rest / 3'600'000);
    out.minute = static_cast<int>(rest / 60'000 % 60);
    out.second = static_cast<int>(rest / 1000 % 60);
    out.millisecond = static_cast<int>(rest % 1000);
    return out;
}

}  // namespace text
