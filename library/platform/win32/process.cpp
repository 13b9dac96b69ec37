// The process: its end, its command line, the last error and its text, and which memory it may
// read.
#include "platform/win32/win32.h"

namespace con32::platform {
namespace {

// PAGE_GUARD is a modifier bit set beside a protection: 0x104 is PAGE_READWRITE with a guard, so
// it must be refused before the readable bits are tested. Execute-only pages match no listed bit
// and count as unreadable.
bool IsReadableProtection(DWORD protect) {
    if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
    return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

}  // namespace

void ExitProcess(uint32_t code) { ::ExitProcess(code); }

const char* GetCommandLineA() { return ::GetCommandLineA(); }

uint32_t GetLastError() { return ::GetLastError(); }

uint32_t FormatMessageA(uint32_t flags, uint32_t code, char** text) {
    *text = nullptr;
    // With the allocating flag the system stores a pointer through this argument, hence the cast
    // of a char**; the caller releases the text with LocalFree.
    return ::FormatMessageA(flags, nullptr, code, 0, reinterpret_cast<LPSTR>(text), 0, nullptr);
}

void* LocalFree(void* memory) { return ::LocalFree(memory); }

bool IsReadable(const void* address, uint32_t size) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    uintptr_t end = at + size;
    // A range that wraps past the top of the address space is refused; otherwise the loop would
    // not run and the answer would be true.
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (::VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == 0) return false;
        if (info.State != MEM_COMMIT || !IsReadableProtection(info.Protect)) return false;
        // One query covers a run of like pages, so the walk jumps to its end. A size of 0 never
        // gets here and yields true.
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (regionEnd <= at) return false;
        at = regionEnd;
    }
    return true;
}

}  // namespace con32::platform
