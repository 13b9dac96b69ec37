// Message boxes: the one call of user32, in a file of its own so that only programs that show
// a box import it.
#include "platform/win32/win32.h"

namespace con32::platform {

uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    return ::MessageBoxA(nullptr, text, caption, style);
}

}  // namespace con32::platform
