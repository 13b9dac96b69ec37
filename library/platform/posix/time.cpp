// The clock and pauses: the local and UTC time from the system's clock, the calendar of
// Windows' times (the model's), and pauses that a signal does not cut short.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/model/calendar.h"
#include "platform/posix/posix.h"
#include "platform/posix/system_calls.h"

namespace con32::posix {
namespace {

// The date and time now, local or UTC.
void Now(bool local, platform::SystemTime* time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    if (local) localtime_r(&now.tv_sec, &t);
    else gmtime_r(&now.tv_sec, &t);
    time->year = static_cast<uint16_t>(t.tm_year + 1900);
    time->month = static_cast<uint16_t>(t.tm_mon + 1);
    time->dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    time->day = static_cast<uint16_t>(t.tm_mday);
    time->hour = static_cast<uint16_t>(t.tm_hour);
    time->minute = static_cast<uint16_t>(t.tm_min);
    time->second = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);  // no leap second
    time->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

}  // namespace
}  // namespace con32::posix

namespace con32::platform {

void GetLocalTime(SystemTime* time) { posix::Now(true, time); }

void GetSystemTime(SystemTime* time) { posix::Now(false, time); }

int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    if (model::FileTimeOf(*time, fileTime)) return 1;
    posix::SetError(ErrorInvalidParameter);
    return 0;
}

void Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == Infinite) {
        for (;;) pause();
    }
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000};
    while (posix::sys::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

}  // namespace con32::platform
