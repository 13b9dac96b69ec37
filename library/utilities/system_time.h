// The clock's time record, which RandSeedFromClock shares (clock.cpp says how).
#ifndef CON32_SYSTEM_TIME_H
#define CON32_SYSTEM_TIME_H

#include "platform/platform.h"

namespace con32 {

extern platform::SystemTime SharedSystemTime;

}  // namespace con32

#endif
