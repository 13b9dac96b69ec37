// The clock and the pause against the simulated clock.
#include "fixture.h"

using ClockTest = SimTest;

// The wanted values are plain sums from local midnight: 12:34:56.789 is 43200000 + 2040000 + 56000
// + 789 = 45296789, and 23:59:59.999 is one short of a full day of 86400000.
TEST_F(ClockTest, MillisecondsSinceLocalMidnight) {
    struct Case {
        uint16_t h, m, s, ms;
        uint32_t want;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {23, 59, 59, 999, 86399999},
        {12, 34, 56, 789, 45296789},
    };
    for (const Case& c : cases) {
        sim::SetLocalTime(platform::SystemTime{2024, 2, 4, 29, c.h, c.m, c.s, c.ms}, -60);
        EXPECT_EQ(MillisSinceMidnight(), c.want);
    }
    // The log runs on through the loop and both names are counted together, so 3 means one clock
    // read for each case.
    EXPECT_EQ(sim::CallsNamed({"GetLocalTime", "GetSystemTime"}).size(), 3u);
    EXPECT_EQ(sim::CallCount("GetSystemTime"), 0);
}

TEST_F(ClockTest, TimeStampIsTheLocalFileTimeLittleEndian) {
    sim::SetLocalTime(platform::SystemTime{2000, 1, 6, 1, 0, 0, 0, 0}, 300);
    unsigned char stamp[10];
    // The filler shows where the writing stops: the last two bytes must still be 0xEE after an
    // eight-byte stamp.
    for (unsigned char& b : stamp) b = 0xEE;
    LocalTimeStamp(stamp);
    // Read from the last byte back, this is 0x01BF53EB256D4000, or 125911584000000000 units of 100
    // ns from 1601 to 2000-01-01 00:00. The 300 given with the local time does not shift it.
    const unsigned char want[10] = {0x00, 0x40, 0x6D, 0x25, 0xEB, 0x53, 0xBF, 0x01, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(stamp, want, sizeof want));
    EXPECT_EQ(sim::CallsNamed({"GetLocalTime", "SystemTimeToFileTime"}),
              (Lines{"GetLocalTime()", "SystemTimeToFileTime()"}));
}

TEST_F(ClockTest, MidnightWrapsAnIntervalAndPausesAdvanceTheClock) {
    sim::SetLocalTime(platform::SystemTime{2024, 12, 2, 31, 23, 59, 59, 990});
    uint32_t before = MillisSinceMidnight();
    PauseMillis(25);
    uint32_t after = MillisSinceMidnight();
    EXPECT_EQ(after, 15u);
    // From 86399990 to 15 the difference is 25 less a whole day, so code that times across
    // midnight has to add 86400000 to get the 25 back.
    EXPECT_EQ(after - before, static_cast<uint32_t>(25 - 86400000));  // wraps as unsigned
}

TEST_F(ClockTest, PausesPassTheirDurationAndAlwaysEnd) {
    PauseMillis(0);
    PauseMillis(10);
    PauseMillis(0xFFFFFFFE);
    PauseMillis(0xFFFFFFFF);
    // 0xFFFFFFFF would make Sleep wait without end, so it goes out one lower; the other durations
    // pass unchanged.
    EXPECT_EQ(sim::Pauses(), (std::vector<uint32_t>{0, 10, 0xFFFFFFFE, 0xFFFFFFFE}));
}
