// The calendar of Windows' times: dates of the Gregorian calendar from 1601 to 30827, as
// SystemTime records and as milliseconds since 1601-01-01 00:00, for the ports that reckon
// times themselves.
#ifndef CON32_PLATFORM_MODEL_CALENDAR_H
#define CON32_PLATFORM_MODEL_CALENDAR_H

#include <cstdint>

#include "platform/platform.h"

namespace con32::model {

// The milliseconds since 1601 of a date and time, its day of the week not looked at; false for
// one that does not exist (SystemTimeToFileTime's rule).
bool MillisSince1601(const platform::SystemTime& time, uint64_t* millis);
// The date and time, day of the week included, that lie millis after 1601-01-01 00:00.
void SystemTimeOf(uint64_t millis, platform::SystemTime* time);
// SystemTimeToFileTime's conversion: the 100-ns intervals since 1601 of a date and time; false,
// *fileTime untouched, for one that does not exist.
bool FileTimeOf(const platform::SystemTime& time, platform::FileTime* fileTime);

}  // namespace con32::model

#endif
