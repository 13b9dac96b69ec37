// The platform layer on real Windows: each call forwards to kernel32 or user32. Records of the
// system's layout and counts of its width go to the system as they are; only the screen-buffer
// record is converted. This is the only file of the project that includes <windows.h>.
#include "platform/platform.h"

#include <cstddef>

#include <windows.h>

namespace con32::platform {
namespace {

// Forwards each platform call to its system namesake and hands back the system's result, so
// failures show as the system reports them and GetLastError gives the reason. Times, input records
// and counts are written directly into the caller's memory through casts, which hold only while
// the assertions below do. Coordinates and screen-buffer data are copied by field. IsReadable is
// the one function with logic of its own: it walks the memory regions under a range and checks the
// protection of each.
static_assert(sizeof(DWORD) == sizeof(uint32_t), "counts go to the system as they are");

template <typename Ours, typename Theirs>
constexpr bool SameLayout() {
    return sizeof(Ours) == sizeof(Theirs) && alignof(Ours) == alignof(Theirs);
}
// The last field's offset is checked along with the size, since both time calls and the file-time
// conversion cast this record.
static_assert(SameLayout<SystemTime, SYSTEMTIME>() && offsetof(SystemTime, milliseconds) ==
                                                          offsetof(SYSTEMTIME, wMilliseconds));
static_assert(SameLayout<FileTime, FILETIME>() &&
              offsetof(FileTime, high) == offsetof(FILETIME, dwHighDateTime));
static_assert(SameLayout<InputRecord, INPUT_RECORD>() &&
              offsetof(InputRecord, key) == offsetof(INPUT_RECORD, Event));
// Every key field is compared by offset, because records of equal size could still hold their
// fields in a different order.
static_assert(SameLayout<KeyEvent, KEY_EVENT_RECORD>() &&
              offsetof(KeyEvent, repeatCount) == offsetof(KEY_EVENT_RECORD, wRepeatCount) &&
              offsetof(KeyEvent, virtualKeyCode) == offsetof(KEY_EVENT_RECORD, wVirtualKeyCode) &&
              offsetof(KeyEvent, virtualScanCode) == offsetof(KEY_EVENT_RECORD, wVirtualScanCode) &&
              offsetof(KeyEvent, asciiChar) == offsetof(KEY_EVENT_RECORD, uChar) &&
              offsetof(KeyEvent, controlKeyState) == offsetof(KEY_EVENT_RECORD, dwControlKeyState));

DWORD* Count(uint32_t* count) { return reinterpret_cast<DWORD*>(count); }

COORD ToCoord(Coord c) {
    COORD r;
    r.X = c.x;
    r.Y = c.y;
    return r;
}

// Guard is a modifier bit set beside an ordinary protection such as PAGE_READWRITE, so it has to
// be ruled out before the readable bits are tested. Execute-only pages match neither mask and
// count as unreadable.
bool IsReadableProtection(DWORD protect) {
    if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
    return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

}  // namespace

// The result may be null when the process has no such handle, or INVALID_HANDLE_VALUE on failure.
Handle GetStdHandle(uint32_t which) { return ::GetStdHandle(which); }

// The counts are cleared first: the system may leave them as they were when a call fails.
int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    return ::WriteConsoleA(out, bytes, count, Count(written), nullptr);
}

int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    return ::ReadConsoleA(in, buffer, size, Count(read), nullptr);
}

int GetConsoleMode(Handle h, uint32_t* mode) { return ::GetConsoleMode(h, Count(mode)); }

int SetConsoleMode(Handle h, uint32_t mode) { return ::SetConsoleMode(h, mode); }

// Does not wait and does not consume: the same records are returned again until they are read or
// flushed.
int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    return ::PeekConsoleInputA(in, reinterpret_cast<INPUT_RECORD*>(record), length, Count(count));
}

// Waits until there is at least one record, then takes up to length of them off the queue.
int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    return ::ReadConsoleInputA(in, reinterpret_cast<INPUT_RECORD*>(record), length, Count(count));
}

int FlushConsoleInputBuffer(Handle in) { return ::FlushConsoleInputBuffer(in); }

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    CONSOLE_SCREEN_BUFFER_INFO i;
    BOOL ok = ::GetConsoleScreenBufferInfo(out, &i);
    // Copy only after success, as the local record is otherwise uninitialized.
    if (ok) {
        info->size = Coord{i.dwSize.X, i.dwSize.Y};
        info->cursor = Coord{i.dwCursorPosition.X, i.dwCursorPosition.Y};
        info->attributes = i.wAttributes;
    }
    return ok;
}

int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written) {
    *written = 0;
    return ::WriteConsoleOutputCharacterA(out, chars, count, ToCoord(start), Count(written));
}

int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written) {
    *written = 0;
    return ::WriteConsoleOutputAttribute(out, attrs, count, ToCoord(start), Count(written));
}

int SetConsoleCursorPosition(Handle out, Coord position) {
    return ::SetConsoleCursorPosition(out, ToCoord(position));
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    return ::SetConsoleTextAttribute(out, attribute);
}

// An unknown type is also the failure result; only the last error tells the two apart.
uint32_t GetFileType(Handle h) { return ::GetFileType(h); }

int PeekNamedPipe(Handle pipe, uint32_t* available) {
    *available = 0;
    // With no buffer and size 0 nothing is read from the pipe; the call just reports how many
    // bytes are waiting.
    return ::PeekNamedPipe(pipe, nullptr, 0, nullptr, Count(available), nullptr);
}

// The caller owns the handle and gives it back through CloseHandle. Test for failure against
// INVALID_HANDLE_VALUE, not null.
Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags) {
    return ::CreateFileA(name, access, shareMode, nullptr, disposition, flags, nullptr);
}

// At the end of a file this succeeds with a read count of 0, so the result alone does not tell the
// caller that data came back.
int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read) {
    *read = 0;
    return ::ReadFile(h, buffer, count, Count(read), nullptr);
}

int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    return ::WriteFile(h, buffer, count, Count(written), nullptr);
}

int CloseHandle(Handle h) { return ::CloseHandle(h); }

// Does not return; the process ends with this code.
void ExitProcess(uint32_t code) { ::ExitProcess(code); }

const char* GetCommandLineA() { return ::GetCommandLineA(); }

void GetLocalTime(SystemTime* time) { ::GetLocalTime(reinterpret_cast<SYSTEMTIME*>(time)); }

void GetSystemTime(SystemTime* time) { ::GetSystemTime(reinterpret_cast<SYSTEMTIME*>(time)); }

// Changes the representation only, with no time zone shift, and fails on a date that is not valid.
int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    return ::SystemTimeToFileTime(reinterpret_cast<const SYSTEMTIME*>(time),
                                  reinterpret_cast<FILETIME*>(fileTime));
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

// Fetch it right after the failing call, since later system calls may overwrite the value.
uint32_t GetLastError() { return ::GetLastError(); }

// The system stores a buffer of its own in text, so flags must include
// FORMAT_MESSAGE_ALLOCATE_BUFFER; that is why the pointer's address is cast to a string. The
// caller releases the buffer with LocalFree. A result of 0 means failure.
uint32_t FormatMessageA(uint32_t flags, uint32_t code, char** text) {
    *text = nullptr;
    return ::FormatMessageA(flags, nullptr, code, 0, reinterpret_cast<LPSTR>(text), 0, nullptr);
}

// Returns null on success and the same pointer on failure.
void* LocalFree(void* memory) { return ::LocalFree(memory); }

bool IsReadable(const void* address, uint32_t size) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    uintptr_t end = at + size;
    // A range that runs past the top of the address space wraps to a smaller end and is refused.
    // Size 0 gives end equal to at, so the loop is skipped and the answer is true.
    if (end < at) return false;
    // One query covers only a run of pages with like attributes, so a range may need several: 0x20
    // bytes at 0x10FF0 end at 0x11010, and if the first region stops at 0x11000 the next query
    // starts there.
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (::VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == 0) return false;
        if (info.State != MEM_COMMIT || !IsReadableProtection(info.Protect)) return false;
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        // Guarantees progress: a region end that wrapped round would otherwise move at backwards.
        if (regionEnd <= at) return false;
        at = regionEnd;
    }
    return true;
}

// Having no owner window, the box disables none of the program's windows by ownership. The call
// blocks until the user answers and returns the chosen button, or 0 on failure.
uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    return ::MessageBoxA(nullptr, text, caption, style);
}

}  // namespace con32::platform
