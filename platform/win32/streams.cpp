// Reading and writing by handle: the standard handles when they are a file or a pipe, and
// files.
#include "platform/win32/win32.h"

namespace con32::platform {

uint32_t GetFileType(Handle h) { return ::GetFileType(h); }

int PeekNamedPipe(Handle pipe, uint32_t* available) {
    *available = 0;
    return ::PeekNamedPipe(pipe, nullptr, 0, nullptr, Count(available), nullptr);
}

int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read) {
    *read = 0;
    return ::ReadFile(h, buffer, count, Count(read), nullptr);
}

int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    return ::WriteFile(h, buffer, count, Count(written), nullptr);
}

}  // namespace con32::platform
