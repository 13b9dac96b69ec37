// Console output on a terminal: text shown at the cursor as a Windows console's processed output
// shows it (the model's rules), in the terminal's bytes.
#include "platform/posix/terminal_screen.h"

namespace con32::platform {

int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    if (!posix::ScreenReady(out)) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i)
        posix::Screen.Put(p[i], i + 1 < count ? p[i + 1] : -1, posix::TerminalDrawing());
    posix::Send();
    *written = count;
    return 1;
}

}  // namespace con32::platform
