// Opening and closing files.
#include "platform/win32/win32.h"

namespace con32::platform {

// Opens with default security, so child processes don't inherit the handle; failure gives
// INVALID_HANDLE_VALUE, not null.
Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags) {
    return ::CreateFileA(name, access, shareMode, nullptr, disposition, flags, nullptr);
}

int CloseHandle(Handle h) { return ::CloseHandle(h); }

}  // namespace con32::platform
