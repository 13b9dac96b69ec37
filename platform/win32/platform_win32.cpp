// The platform layer on real Windows: each call forwards to kernel32 or user32 and converts
// the records. This is the only file of the project that includes <windows.h>.
#include "platform/platform.h"

#include <windows.h>

namespace platform {
namespace {

COORD ToCoord(Coord c) {
    COORD r;
    r.X = c.x;
    r.Y = c.y;
    return r;
}

SYSTEMTIME ToSystemTime(const SystemTime& t) {
    SYSTEMTIME s;
    s.wYear = t.year;
    s.wMonth = t.month;
    s.wDayOfWeek = t.dayOfWeek;
    s.wDay = t.day;
    s.wHour = t.hour;
    s.wMinute = t.minute;
    s.wSecond = t.second;
    s.wMilliseconds = t.milliseconds;
    return s;
}

void FromSystemTime(const SYSTEMTIME& s, SystemTime* t) {
    t->year = s.wYear;
    t->month = s.wMonth;
    t->dayOfWeek = s.wDayOfWeek;
    t->day = s.wDay;
    t->hour = s.wHour;
    t->minute = s.wMinute;
    t->second = s.wSecond;
    t->milliseconds = s.wMilliseconds;
}

void FromInputRecord(const INPUT_RECORD& in, InputRecord* out) {
    out->eventType = in.EventType;
    out->key = KeyEvent{};
    if (in.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& k = in.Event.KeyEvent;
        out->key.keyDown = k.bKeyDown;
        out->key.repeatCount = k.wRepeatCount;
        out->key.virtualKeyCode = k.wVirtualKeyCode;
        out->key.virtualScanCode = k.wVirtualScanCode;
        out->key.asciiChar = k.uChar.AsciiChar;
        out->key.controlKeyState = k.dwControlKeyState;
    }
}

bool IsReadableProtection(DWORD protect) {
    if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
    return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

}  // namespace

Handle GetStdHandle(uint32_t which) { return ::GetStdHandle(which); }

int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    DWORD n = 0;
    BOOL ok = ::WriteConsoleA(out, bytes, count, &n, nullptr);
    *written = n;
    return ok;
}

int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read) {
    DWORD n = 0;
    BOOL ok = ::ReadConsoleA(in, buffer, size, &n, nullptr);
    *read = n;
    return ok;
}

int GetConsoleMode(Handle h, uint32_t* mode) {
    DWORD m = 0;
    BOOL ok = ::GetConsoleMode(h, &m);
    *mode = m;
    return ok;
}

int SetConsoleMode(Handle h, uint32_t mode) { return ::SetConsoleMode(h, mode); }

int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    (void)length;  // the library reads one event at a time
    INPUT_RECORD r{};
    DWORD n = 0;
    BOOL ok = ::PeekConsoleInputA(in, &r, 1, &n);
    *count = ok ? n : 0;
    if (*count) FromInputRecord(r, record);
    return ok;
}

int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    (void)length;
    INPUT_RECORD r{};
    DWORD n = 0;
    BOOL ok = ::ReadConsoleInputA(in, &r, 1, &n);
    *count = ok ? n : 0;
    if (*count) FromInputRecord(r, record);
    return ok;
}

int FlushConsoleInputBuffer(Handle in) { return ::FlushConsoleInputBuffer(in); }

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    CONSOLE_SCREEN_BUFFER_INFO i;
    BOOL ok = ::GetConsoleScreenBufferInfo(out, &i);
    if (ok) {
        info->size = Coord{i.dwSize.X, i.dwSize.Y};
        info->cursor = Coord{i.dwCursorPosition.X, i.dwCursorPosition.Y};
        info->attributes = i.wAttributes;
    }
    return ok;
}

int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written) {
    DWORD n = 0;
    BOOL ok = ::WriteConsoleOutputCharacterA(out, chars, count, ToCoord(start), &n);
    *written = n;
    return ok;
}

int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written) {
    DWORD n = 0;
    BOOL ok = ::WriteConsoleOutputAttribute(out, attrs, count, ToCoord(start), &n);
    *written = n;
    return ok;
}

int SetConsoleCursorPosition(Handle out, Coord position) {
    return ::SetConsoleCursorPosition(out, ToCoord(position));
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    return ::SetConsoleTextAttribute(out, attribute);
}

uint32_t GetFileType(Handle h) { return ::GetFileType(h); }

int PeekNamedPipe(Handle pipe, uint32_t* available) {
    DWORD n = 0;
    BOOL ok = ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &n, nullptr);
    *available = ok ? n : 0;
    return ok;
}

Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags) {
    return ::CreateFileA(name, access, shareMode, nullptr, disposition, flags, nullptr);
}

int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read) {
    DWORD n = 0;
    BOOL ok = ::ReadFile(h, buffer, count, &n, nullptr);
    *read = n;
    return ok;
}

int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written) {
    DWORD n = 0;
    BOOL ok = ::WriteFile(h, buffer, count, &n, nullptr);
    *written = n;
    return ok;
}

int CloseHandle(Handle h) { return ::CloseHandle(h); }

void ExitProcess(uint32_t code) { ::ExitProcess(code); }

const char* GetCommandLineA() { return ::GetCommandLineA(); }

void GetLocalTime(SystemTime* time) {
    SYSTEMTIME s;
    ::GetLocalTime(&s);
    FromSystemTime(s, time);
}

void GetSystemTime(SystemTime* time) {
    SYSTEMTIME s;
    ::GetSystemTime(&s);
    FromSystemTime(s, time);
}

int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    SYSTEMTIME s = ToSystemTime(*time);
    FILETIME f;
    BOOL ok = ::SystemTimeToFileTime(&s, &f);
    if (ok) {
        fileTime->low = f.dwLowDateTime;
        fileTime->high = f.dwHighDateTime;
    }
    return ok;
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

uint32_t GetLastError() { return ::GetLastError(); }

uint32_t FormatMessageA(uint32_t flags, uint32_t code, char** text) {
    *text = nullptr;
    return ::FormatMessageA(flags, nullptr, code, 0, reinterpret_cast<LPSTR>(text), 0, nullptr);
}

void* LocalFree(void* memory) { return ::LocalFree(memory); }

bool IsReadable(const void* address, uint32_t size) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    uintptr_t end = at + size;
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (::VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == 0) return false;
        if (info.State != MEM_COMMIT || !IsReadableProtection(info.Protect)) return false;
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (regionEnd <= at) return false;
        at = regionEnd;
    }
    return true;
}

uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    return ::MessageBoxA(nullptr, text, caption, style);
}

}  // namespace platform
