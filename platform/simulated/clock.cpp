// The simulated clock: a local time that only pauses advance, UTC at a set offset behind it,
// the calendar arithmetic between dates and milliseconds since 1601, and the guard that takes a
// program pausing for ever without input for hung.
#include "platform/simulated/model.h"

namespace sim::model {
namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and
    // doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// This is -134774, since 1601 lies before 1970. It is added when a count of milliseconds becomes a
// date and subtracted the other way.
constexpr int64_t Days1601 = DaysFromCivil(1601, 1, 1);

void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d) {
    z += 719468;
    // Division truncates toward zero, so a negative z is moved down first to make the era round
    // down; day -1 then falls into era -1.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

void ToSystemTime(uint64_t millis, platform::SystemTime* t) {
    int64_t days = static_cast<int64_t>(millis / 86400000) + Days1601;
    uint32_t ms = static_cast<uint32_t>(millis % 86400000);
    int y;
    unsigned mo, d;
    CivilFromDays(days, &y, &mo, &d);
    t->year = static_cast<uint16_t>(y);
    t->month = static_cast<uint16_t>(mo);
    t->day = static_cast<uint16_t>(d);
    t->dayOfWeek = static_cast<uint16_t>((days + 4) % 7);  // 1970-01-01 was a Thursday
    t->hour = static_cast<uint16_t>(ms / 3600000);
    t->minute = static_cast<uint16_t>(ms / 60000 % 60);
    t->second = static_cast<uint16_t>(ms / 1000 % 60);
    t->milliseconds = static_cast<uint16_t>(ms % 1000);
}

// False for a date or time that does not exist.
bool FromSystemTime(const platform::SystemTime& t, uint64_t* millis) {
    // The day of the week is not looked at. The limit on the year also keeps the 100-nanosecond
    // ticks of SystemTimeToFileTime within 64 bits. Whenever the answer is false, *millis stays as
    // the caller left it.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.hour > 23 || t.minute > 59 || t.second > 59 || t.milliseconds > 999)
        return false;
    static const unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    unsigned last = monthDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day > last) return false;
    int64_t days = DaysFromCivil(t.year, t.month, t.day) - Days1601;
    *millis = static_cast<uint64_t>(days) * 86400000 +
              ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.milliseconds;
    return true;
}

}  // namespace

uint64_t Clock::StartMillis() {
    uint64_t millis = 0;
    // The third value is the day of the week and the fourth the day, so this is 2000-01-01 01:00,
    // or 12591162000000 ms since 1601.
    FromSystemTime(platform::SystemTime{2000, 1, 6 /* Saturday */, 1, 0, 0, 0, 0}, &millis);
    return millis;
}

void NoteInput() { M().clock.pausesWithoutInput = 0; }

}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

void GetLocalTime(SystemTime* time) {
    Note("GetLocalTime", "");
    ToSystemTime(M().clock.localMillis, time);
}

void GetSystemTime(SystemTime* time) {
    Note("GetSystemTime", "");
    const Clock& c = M().clock;
    // The offset is what local time is ahead of UTC: at 01:00 local with an offset of 60 minutes,
    // UTC is 00:00. A negative offset moves UTC later.
    ToSystemTime(c.localMillis - static_cast<int64_t>(c.utcOffsetMinutes) * 60000, time);
}

int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    if (Call("SystemTimeToFileTime", "")) return 0;
    uint64_t millis;
    if (!FromSystemTime(*time, &millis)) {
        Fail(ErrorInvalidParameter);
        return 0;
    }
    // A file time counts units of 100 nanoseconds since 1601, 10000 to the millisecond, split
    // below into two 32-bit halves.
    uint64_t ticks = millis * 10000;
    fileTime->low = static_cast<uint32_t>(ticks);
    fileTime->high = static_cast<uint32_t>(ticks >> 32);
    return 1;
}

void Sleep(uint32_t milliseconds) {
    Note("Sleep", Dec(milliseconds));
    Clock& c = M().clock;
    c.pauses.push_back(milliseconds);
    c.elapsed += milliseconds;
    c.localMillis += milliseconds;
    // A limit of 0 switches the guard off. With a limit of 3 the fourth pause in a row without
    // input throws, after it has been recorded and the clock moved on.
    if (c.pauseLimit && ++c.pausesWithoutInput > c.pauseLimit) throw sim::Hung{};
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

void SetLocalTime(const platform::SystemTime& time, int utcOffsetMinutes) {
    uint64_t millis = 0;
    // A date that does not exist leaves millis at 0, which is the start of 1601.
    model::FromSystemTime(time, &millis);
    M().clock.localMillis = millis;
    M().clock.utcOffsetMinutes = utcOffsetMinutes;
    M().clock.elapsed = 0;
}

uint64_t ElapsedMillis() { return M().clock.elapsed; }
std::vector<uint32_t> Pauses() { return M().clock.pauses; }
void SetPauseLimit(uint32_t count) { M().clock.pauseLimit = count; }

}  // namespace sim
