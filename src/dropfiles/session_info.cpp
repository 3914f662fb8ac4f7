/*
 * Holds the lookup of kept lines and the clock arithmetic behind the session's time fields.
 */
#include "dropfiles/session_info.h"

#include <algorithm>
#include <limits>

namespace dropfiles {
namespace {

std::int16_t ClampInt16(long long value) {
    return static_cast<std::int16_t>(std::clamp<long long>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

std::string KeptValues::Line(int n) const {
    const auto it = lines.find(n);
    return it == lines.end() ? std::string() : it->second;
}

void UpdateTimeFields(SessionInfo& session, int now) {
    // Past midnight the clock is behind the start: from 1430 to 5 counts as 1445, so 15 minutes.
    if (now < session.doorStartMinute) now += 1440;
    session.minutesInDoor = ClampInt16(now - session.doorStartMinute);
    long long used = now - session.logonMinute;
    // Needed when midnight fell between logon and door start: logon 1430, now 10 gives 20.
    if (used < 0) used += 1440;
    session.minutesUsed = ClampInt16(used);
    const long long left = static_cast<long long>(session.minutesLeft) - session.sysopTimeAdjust -
                           session.minutesInDoor;
    session.timeLeft = ClampInt16(std::max(left, 0LL));
}

}  // namespace dropfiles
