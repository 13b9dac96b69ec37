// Files and streams: the standard handles, which may be files or pipes, and files opened, read,
// written and closed by handle.
#include "platform/win32/win32.h"

namespace con32::platform {

Handle GetStdHandle(uint32_t which) { return ::GetStdHandle(which); }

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

Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags) {
    return ::CreateFileA(name, access, shareMode, nullptr, disposition, flags, nullptr);
}

int CloseHandle(Handle h) { return ::CloseHandle(h); }

}  // namespace con32::platform
