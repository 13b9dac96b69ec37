// The console's output: text shown at the cursor by the console's processed output.
#include "platform/win32/win32.h"

namespace con32::platform {

// The count is cleared first: the system may leave it as it was when the call fails.
int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    return ::WriteConsoleA(out, bytes, count, Count(written), nullptr);
}

}  // namespace con32::platform
