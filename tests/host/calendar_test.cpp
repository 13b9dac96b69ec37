// The calendar that the simulator and the posix port share (platform/model/calendar.h): dates
// and milliseconds since 1601 both ways, day after day, and the dates that do not exist.
#include <gtest/gtest.h>

#include <string>

#include "platform/model/calendar.h"

namespace {

using con32::model::MillisSince1601;
using con32::model::SystemTimeOf;
using con32::platform::SystemTime;

constexpr uint64_t Day = 86400000;

std::string Text(const SystemTime& t) {
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
           " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
           std::to_string(t.second) + "." + std::to_string(t.milliseconds) + " day " +
           std::to_string(t.dayOfWeek);
}

// Each day follows the one before: the next day of its month, or the first of the next month
// where the day after would not exist; the day of the week goes round; and its milliseconds are
// the day's.
void CheckDays(uint64_t firstDay, uint64_t lastDay) {
    SystemTime before;
    SystemTimeOf(firstDay * Day, &before);
    for (uint64_t d = firstDay + 1; d <= lastDay; ++d) {
        SystemTime t;
        SystemTimeOf(d * Day + 45296789, &t);  // 12:34:56.789
        SystemTime nextDay = before;
        ++nextDay.day;
        uint64_t millis = 0;
        bool nextExists = MillisSince1601(nextDay, &millis);
        bool follows =
            nextExists ? t.year == before.year && t.month == before.month && t.day == nextDay.day
                       : t.day == 1 && (t.month == before.month % 12 + 1) &&
                             t.year == before.year + (before.month == 12);
        ASSERT_TRUE(follows) << Text(before) << " then " << Text(t);
        ASSERT_EQ(t.dayOfWeek, (before.dayOfWeek + 1) % 7) << Text(t);
        ASSERT_EQ(t.hour * 3600000u + t.minute * 60000u + t.second * 1000u + t.milliseconds,
                  45296789u);
        ASSERT_TRUE(MillisSince1601(t, &millis)) << Text(t);
        ASSERT_EQ(millis, d * Day + 45296789) << Text(t);
        before = t;
    }
}

TEST(Calendar, EachDayFollowsTheOneBeforeBothWays) {
    SystemTime first;
    SystemTimeOf(0, &first);
    EXPECT_EQ(Text(first), "1601-1-1 0:0:0.0 day 1");  // a Monday
    CheckDays(0, 400 * 365 * 3);                       // to 2798, three cycles of the calendar
    uint64_t last = 0;
    ASSERT_TRUE(MillisSince1601(SystemTime{30827, 12, 0, 31, 23, 59, 59, 999}, &last));
    CheckDays(last / Day - 3000, last / Day);
}

TEST(Calendar, KnownDaysAndDaysThatDoNotExist) {
    struct Case {
        SystemTime time;
        const char* text;
        uint64_t millis;
    };
    const Case known[] = {
        {{1970, 1, 0, 1, 0, 0, 0, 0}, "1970-1-1 0:0:0.0 day 4", 11644473600000ull},
        {{2000, 1, 0, 1, 0, 0, 0, 0}, "2000-1-1 0:0:0.0 day 6", 12591158400000ull},
        {{2000, 2, 0, 29, 12, 0, 0, 0}, "2000-2-29 12:0:0.0 day 2", 12596299200000ull},
        {{30827, 12, 0, 31, 23, 59, 59, 999}, "30827-12-31 23:59:59.999 day 5", 922314988799999ull},
    };
    for (const Case& c : known) {
        uint64_t millis = 0;
        ASSERT_TRUE(MillisSince1601(c.time, &millis)) << c.text;
        EXPECT_EQ(millis, c.millis) << c.text;
        SystemTime back;
        SystemTimeOf(millis, &back);
        EXPECT_EQ(Text(back), c.text);
    }
    const SystemTime missing[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
        {2001, 2, 0, 29, 0, 0, 0, 0},  {2024, 4, 0, 31, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},
        {2024, 0, 0, 1, 0, 0, 0, 0},   {2024, 1, 0, 0, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SystemTime& t : missing) {
        uint64_t millis = 7;
        EXPECT_FALSE(MillisSince1601(t, &millis)) << Text(t);
        EXPECT_EQ(millis, 7u) << Text(t);
    }
}

}  // namespace
