// The clock and the pause.
#include "con32.h"
#include "utilities/system_time.h"

namespace con32 {

// The one record that MillisSinceMidnight, LocalTimeStamp and RandSeedFromClock fill; each reads
// it straight after, so no value passes between them.
platform::SystemTime SharedSystemTime;

extern "C" uint32_t MillisSinceMidnight() {
    platform::GetLocalTime(&SharedSystemTime);
    const platform::SystemTime& t = SharedSystemTime;
    return (uint32_t{t.hour} * 3600 + uint32_t{t.minute} * 60 + t.second) * 1000 + t.milliseconds;
}

extern "C" void LocalTimeStamp(void* destination8) {
    platform::GetLocalTime(&SharedSystemTime);
    platform::FileTime stamp{0, 0};
    platform::SystemTimeToFileTime(&SharedSystemTime, &stamp);
    unsigned char* out = static_cast<unsigned char*>(destination8);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(stamp.low >> (8 * i));
        out[4 + i] = static_cast<unsigned char>(stamp.high >> (8 * i));
    }
}

extern "C" void PauseMillis(uint32_t ms) {
    // Sleep takes Infinite (0xFFFFFFFF) as "for ever": one millisecond less keeps every pause
    // finite.
    platform::Sleep(ms == platform::Infinite ? platform::Infinite - 1 : ms);
}

}  // namespace con32
