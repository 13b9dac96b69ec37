// The clock and the pause. The time records have the system's layout and go to it as they are.
#include <cstddef>

#include "platform/win32/win32.h"

namespace con32::platform {

static_assert(sizeof(SystemTime) == sizeof(SYSTEMTIME) &&
              offsetof(SystemTime, milliseconds) == offsetof(SYSTEMTIME, wMilliseconds));
static_assert(sizeof(FileTime) == sizeof(FILETIME) &&
              offsetof(FileTime, high) == offsetof(FILETIME, dwHighDateTime));

void GetLocalTime(SystemTime* time) { ::GetLocalTime(reinterpret_cast<SYSTEMTIME*>(time)); }

void GetSystemTime(SystemTime* time) { ::GetSystemTime(reinterpret_cast<SYSTEMTIME*>(time)); }

int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    return ::SystemTimeToFileTime(reinterpret_cast<const SYSTEMTIME*>(time),
                                  reinterpret_cast<FILETIME*>(fileTime));
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace con32::platform
