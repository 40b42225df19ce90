/*
 * Checks a date held as seconds since the start of 1904 in local wall-clock time, with calendar
 * fields worked out from that count. Setters accept values outside a field's range and carry them
 * into the larger fields, so the order of calls matters. Conversion to and from the system clock
 * goes through the zone in TZ.
 */
#include "platform/framework/Date.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

using namespace fw;

TEST(Date, TotalSecondsAndFieldsAgree) {
    struct Case {
        double total;
        int y, mo, d, h, mi, s, dow;
    };
    // Weekdays count from Sunday as 1. 2082844800 is the 24107 days from 1904 to 1970 times 86400.
    // The count of -1 must round down to the last second of 1903, not toward zero.
    const std::vector<Case> cases = {
        {0, 1904, 1, 1, 0, 0, 0, 6},                         // a Friday
        {2082844800.0, 1970, 1, 1, 0, 0, 0, 5},              // a Thursday
        {2082844800.0 + 951782400, 2000, 2, 29, 0, 0, 0, 3}, // a leap day, Tuesday
        {3786912000.0 + 3723, 2024, 1, 1, 1, 2, 3, 2},       // a Monday
        {-1, 1903, 12, 31, 23, 59, 59, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        const Date d = Date::FromTotalSeconds(c.total);
        EXPECT_EQ(d.Year(), c.y);
        EXPECT_EQ(d.Month(), c.mo);
        EXPECT_EQ(d.Day(), c.d);
        EXPECT_EQ(d.Hour(), c.h);
        EXPECT_EQ(d.Minute(), c.mi);
        EXPECT_EQ(d.Second(), c.s);
        EXPECT_EQ(d.DayOfWeek(), c.dow);
        EXPECT_EQ(Date::FromFields(c.y, c.mo, c.d, c.h, c.mi, c.s).TotalSeconds(), c.total);
    }
}

TEST(Date, SettersCarryAndKeepTheFraction) {
    Date d = Date::FromFields(2023, 1, 31, 10, 20, 30);
    d.SetTotalSeconds(d.TotalSeconds() + 0.25);
    d.SetMonth(2); // 2023-02-31 carries into March
    EXPECT_EQ(d.SQLDateTime(), "2023-03-03 10:20:30");
    d.SetMonth(13);
    EXPECT_EQ(d.SQLDateTime(), "2024-01-03 10:20:30");
    // Day 0 is the day before the first, here the last day of December.
    d.SetDay(0);
    EXPECT_EQ(d.SQLDateTime(), "2023-12-31 10:20:30");
    // Hour 24 moves to 2024-01-01 00:20:30, and minute -1 then steps back to 23:59 of the day
    // before.
    d.SetHour(24);
    d.SetMinute(-1);
    EXPECT_EQ(d.SQLDateTime(), "2023-12-31 23:59:30");
    d.SetYear(2024);
    d.SetSecond(61);
    EXPECT_EQ(d.SQLDateTime(), "2025-01-01 00:00:01");
    // A quarter is exact in binary, so it must survive all the setters; the texts leave it out.
    EXPECT_DOUBLE_EQ(d.TotalSeconds() - std::floor(d.TotalSeconds()), 0.25);
    EXPECT_EQ(d.ShortDate(), "2025/01/01");
    EXPECT_EQ(d.ShortTime(), "0:00");
    EXPECT_EQ(d.LongTime(), "0:00:01");
    EXPECT_EQ(d.DayOfYear(), 1);
}

TEST(Date, SystemClockRoundTripUsesTheLocalZone) {
    {
        // The variable is restored when the block ends, and tzset after the block makes the C
        // library read it again.
        vmtest::ScopedEnv tz("TZ", std::string("Asia/Tokyo"));
        ::tzset();
        const auto t = std::chrono::system_clock::from_time_t(0);
        const Date d = Date::FromSystemTime(t);
        // 1970-01-01 00:00 UTC is 09:00 in Tokyo: the count is local wall-clock time.
        EXPECT_EQ(d.TotalSeconds(), Date::kUnixEpochSeconds + 9 * 3600);
        EXPECT_EQ(d.Hour(), 9);
        EXPECT_EQ(d.ToSystemTime(), t);

        const Date now;
        const auto diff =
            std::chrono::duration<double>(std::chrono::system_clock::now() - now.ToSystemTime()).count();
        EXPECT_LT(std::fabs(diff), 5.0);
    }
    ::tzset();
}

TEST(Date, NonFiniteCountsDoNotBreakTheFields) {
    // Values no integer type can hold. No particular date is expected, only fields within their
    // ranges.
    for (double t : {std::nan(""), 1e300, -1e300}) {
        const Date d = Date::FromTotalSeconds(t);
        EXPECT_GE(d.Month(), 1);
        EXPECT_LE(d.Month(), 12);
        EXPECT_FALSE(d.ShortDate().empty());
    }
}
