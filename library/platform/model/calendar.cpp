// 1601 begins a 400-year cycle of the Gregorian calendar (1600 was its leap year), so the leap
// days before a year, and the year of a day, follow from whole cycles of 400, 100 and 4 years.
#include "platform/model/calendar.h"

namespace con32::model {
namespace {

constexpr uint32_t MillisPerDay = 86400000;
constexpr uint32_t DaysPer400Years = 146097, DaysPer100Years = 36524, DaysPer4Years = 1461;
const uint16_t DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned month, bool leap) {
    return (month == 12 ? 365u : DaysBeforeMonth[month]) - DaysBeforeMonth[month - 1] +
           (month == 2 && leap);
}

}  // namespace

bool MillisSince1601(const platform::SystemTime& t, uint64_t* millis) {
    bool leap = IsLeapYear(t.year);
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.month, leap) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
        t.milliseconds > 999)
        return false;
    uint64_t years = t.year - 1601u;
    uint64_t days = years * 365 + years / 4 - years / 100 + years / 400 +
                    DaysBeforeMonth[t.month - 1] + (t.month > 2 && leap) + t.day - 1u;
    *millis =
        days * MillisPerDay + ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.milliseconds;
    return true;
}

void SystemTimeOf(uint64_t millis, platform::SystemTime* t) {
    uint64_t days = millis / MillisPerDay;
    uint32_t ms = static_cast<uint32_t>(millis % MillisPerDay);
    t->dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    uint32_t cycles = static_cast<uint32_t>(days / DaysPer400Years);
    uint32_t day = static_cast<uint32_t>(days % DaysPer400Years);
    // The last century of a cycle, and the last year of four, has the extra day.
    uint32_t centuries = day / DaysPer100Years < 3 ? day / DaysPer100Years : 3;
    day -= centuries * DaysPer100Years;
    uint32_t fours = day / DaysPer4Years;
    day -= fours * DaysPer4Years;
    uint32_t years = day / 365 < 3 ? day / 365 : 3;
    day -= years * 365;
    unsigned year = 1601 + cycles * 400 + centuries * 100 + fours * 4 + years;
    bool leap = IsLeapYear(year);
    // The days before a month (from 1), the leap day among them after February.
    auto before = [leap](unsigned month) {
        return DaysBeforeMonth[month - 1] + (month > 2 && leap ? 1u : 0u);
    };
    unsigned month = 1;
    while (month < 12 && day >= before(month + 1)) ++month;
    t->year = static_cast<uint16_t>(year);
    t->month = static_cast<uint16_t>(month);
    t->day = static_cast<uint16_t>(day - before(month) + 1);
    t->hour = static_cast<uint16_t>(ms / 3600000);
    t->minute = static_cast<uint16_t>(ms / 60000 % 60);
    t->second = static_cast<uint16_t>(ms / 1000 % 60);
    t->milliseconds = static_cast<uint16_t>(ms % 1000);
}

bool FileTimeOf(const platform::SystemTime& time, platform::FileTime* fileTime) {
    uint64_t millis;
    if (!MillisSince1601(time, &millis)) return false;
    uint64_t ticks = millis * 10000;
    fileTime->low = static_cast<uint32_t>(ticks);
    fileTime->high = static_cast<uint32_t>(ticks >> 32);
    return true;
}

}  // namespace con32::model
