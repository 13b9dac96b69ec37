// The pseudo-random generator: its sequence from the start, the range reduction, the seeding.
#include <vector>

#include "fixture.h"
#include "utilities/random.h"
#include "utilities/system_time.h"

using RandomTest = SimTest;

TEST_F(RandomTest, TheUnseededSequenceStartsWithTheKnownValues) {
    // A returned value is the new state rotated right by 8 bits. From state 1, 1 * 214013 +
    // 2531011 is 0x0029E2C0, which is returned as 0xC00029E2.
    const uint32_t values[] = {0xC00029E2, 0x83C823F6, 0x3A18BE87, 0x15E78471, 0x84CAE1DF};
    const uint32_t states[] = {0x0029E2C0, 0xC823F683, 0x18BE873A, 0xE7847115, 0xCAE1DF84};
    EXPECT_EQ(con32::RandomState, 1u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RandNext(), values[i]) << "step " << i + 1;
        EXPECT_EQ(con32::RandomState, states[i]) << "step " << i + 1;
    }
    // Drawing numbers makes no platform call; the seeding is what reads the clock.
    EXPECT_TRUE(sim::Calls().empty());
}

TEST_F(RandomTest, BelowTenFromTheStart) {
    std::vector<uint32_t> got;
    for (int i = 0; i < 5; ++i) got.push_back(RandBelow(10));
    // These are the known values modulo 10: 0xC00029E2 is 3221236194, which leaves 4.
    EXPECT_EQ(got, (std::vector<uint32_t>{4, 2, 7, 7, 7}));
}

TEST_F(RandomTest, NextAndBelowDrawFromOneSequence) {
    EXPECT_EQ(RandNext(), 0xC00029E2u);
    // The second value of the sequence, 0x83C823F6, is 2210931702 and leaves 2. A separate
    // sequence would start again with 4.
    EXPECT_EQ(RandBelow(10), 2u);
}

TEST_F(RandomTest, BelowTakesOneStepAndReducesTheDrawnValue) {
    struct Case {
        uint32_t n;
        uint32_t expected;
    };
    // Each from the state 0x0029E2C0, whose next value is 0x83C823F6.
    const Case cases[] = {
        {1, 0},          {2, 0}, {10, 2}, {0x80000000u, 0x03C823F6}, {0xFFFFFFFFu, 0x83C823F6},
        {0, 0x83C823F6},  // no range: the whole value
    };
    for (const Case& c : cases) {
        // Set again for each case because the call moves the state on.
        con32::RandomState = 0x0029E2C0;
        EXPECT_EQ(RandBelow(c.n), c.expected) << "n = " << c.n;
        EXPECT_EQ(con32::RandomState, 0xC823F683u) << "n = " << c.n;
    }
}

TEST_F(RandomTest, BelowTheFullRangeTurnsTheLargestValueIntoZero) {
    // The state before 0xFFFFFFFF is returned (state 0xFFFFFFFF): solve s * 214013 + 2531011.
    // 214013 is odd, so it has an inverse modulo 2^32.
    uint32_t inverse = 214013u;
    // Each step doubles the number of correct low bits. An odd number is its own inverse modulo 8,
    // so the count goes 3, 6, 12, 24, 48 and covers the 32 bits within five steps.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    // The unsigned arithmetic wraps modulo 2^32, as the generator's step does. All ones stay all
    // ones when rotated, so the target state is also the returned value.
    con32::RandomState = (0xFFFFFFFFu - 2531011u) * inverse;
    EXPECT_EQ(RandBelow(0xFFFFFFFFu), 0u);
    EXPECT_EQ(con32::RandomState, 0xFFFFFFFFu);
}

TEST_F(RandomTest, SeedingTakesTheMillisecondsOfTheUtcTime) {
    struct Case {
        uint16_t millis;
        uint32_t next;
        uint32_t state;
    };
    // The milliseconds become the state itself: from 0 the next state is 2531011, or 0x00269EC3,
    // returned as 0xC300269E.
    const Case cases[] = {{0, 0xC300269E, 0x00269EC3}, {999, 0x0E0CE4EF, 0x0CE4EF0E}};
    for (const Case& c : cases) {
        StartFreshProcess();
        // Local time an hour and a half ahead of UTC: the shared record gets the UTC hour.
        sim::SetLocalTime(platform::SystemTime{2024, 3, 0, 10, 12, 34, 56, c.millis}, 90);
        RandSeedFromClock();
        EXPECT_EQ(con32::RandomState, c.millis);
        EXPECT_EQ(sim::CallsNamed({"GetSystemTime", "GetLocalTime"}), Lines{"GetSystemTime()"});
        // 12:34 less 90 minutes is 11:04.
        EXPECT_EQ(con32::SharedSystemTime.hour, 11);
        EXPECT_EQ(con32::SharedSystemTime.minute, 4);
        EXPECT_EQ(con32::SharedSystemTime.milliseconds, c.millis);
        EXPECT_EQ(RandNext(), c.next) << "milliseconds " << c.millis;
        EXPECT_EQ(con32::RandomState, c.state);
    }
}

TEST_F(RandomTest, SeedingsWithTheSameMillisecondsGiveTheSameSequence) {
    sim::SetLocalTime(platform::SystemTime{2024, 3, 0, 10, 12, 0, 0, 250});
    RandSeedFromClock();
    // A braced list is evaluated from left to right, so the three draws are stored in sequence
    // order.
    uint32_t first[3] = {RandNext(), RandNext(), RandNext()};
    // One second later but with the same milliseconds, which are the sole part of the time that
    // reaches the state.
    sim::SetLocalTime(platform::SystemTime{2024, 3, 0, 10, 12, 0, 1, 250});
    RandSeedFromClock();
    uint32_t second[3] = {RandNext(), RandNext(), RandNext()};
    EXPECT_EQ(std::vector<uint32_t>(first, first + 3), std::vector<uint32_t>(second, second + 3));
    // Differs from the first unseeded value, so equal sequences cannot come from a seeding that
    // did nothing.
    EXPECT_NE(first[0], 0xC00029E2u);
}
