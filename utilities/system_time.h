// The one SYSTEMTIME record that the clock operations (MillisSinceMidnight, LocalTimeStamp) and
// RandSeedFromClock fill; each reads it straight after, so no value passes between them.
#ifndef CON32_SYSTEM_TIME_H
#define CON32_SYSTEM_TIME_H

#include "platform/platform.h"

extern platform::SystemTime SharedSystemTime;

#endif
