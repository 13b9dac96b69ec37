// The narrow layer between the library and Windows. Each function does what the Windows call
// of the same name does, with the same arguments, over the small records below that hold only
// the fields the library reads. platform/win32 forwards to kernel32 and user32; platform/simulated
// is a model console and system for tests. Nothing else in the library touches the system.
#ifndef CON32_PLATFORM_H
#define CON32_PLATFORM_H

#include <cstdint>

namespace platform {

using Handle = void*;
inline Handle const InvalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

constexpr uint32_t StdInputHandle = static_cast<uint32_t>(-10);
constexpr uint32_t StdOutputHandle = static_cast<uint32_t>(-11);
constexpr uint16_t KeyEventType = 1;

struct Coord { int16_t x; int16_t y; };

struct ScreenBufferInfo {
    Coord size;           // columns and rows of the whole buffer
    Coord cursor;
    uint16_t attributes;  // the current text attribute
};

struct KeyEvent {
    int32_t keyDown;      // bit 0: pressed
    uint16_t repeatCount;
    uint16_t virtualKeyCode;
    uint16_t virtualScanCode;
    char asciiChar;
    uint32_t controlKeyState;
};

struct InputRecord {
    uint16_t eventType;   // KeyEventType, or another kind the library passes over
    KeyEvent key;         // valid for key events
};

struct SystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

struct FileTime { uint32_t low; uint32_t high; };

// Kinds of handle, as GetFileType reports them.
constexpr uint32_t FileTypeUnknown = 0, FileTypeDisk = 1, FileTypeChar = 2, FileTypePipe = 3;

// --- Console (kernel32) --------------------------------------------------------------------
// The handle for -10 (input) or -11 (output); INVALID_HANDLE_VALUE or 0 when there is none.
Handle GetStdHandle(uint32_t which);
// Writes count bytes at the cursor; *written receives the count shown. Fails on a non-console.
int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written);
// Line input: one typed line with CR LF while it fits in size; mode 0: what is there, waiting
// for at least one character. *read receives the count (0: none).
int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read);
// Nonzero with *mode filled in when the handle is a console.
int GetConsoleMode(Handle h, uint32_t* mode);
int SetConsoleMode(Handle h, uint32_t mode);
// Copies the oldest input event without removing it and without waiting; *count 0: none.
int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count);
// Moves the oldest input event into *record; waits when none is pending.
int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count);
// Discards every pending input event.
int FlushConsoleInputBuffer(Handle in);
int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info);
// Writes count characters into the cells from start on; the cursor does not move.
int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written);
// Sets the attributes of count cells from start on.
int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written);
int SetConsoleCursorPosition(Handle out, Coord position);
int SetConsoleTextAttribute(Handle out, uint16_t attribute);

// --- Streams that are not consoles ---------------------------------------------------------
// FileTypeDisk, FileTypeChar, FileTypePipe or FileTypeUnknown (also for an invalid handle).
uint32_t GetFileType(Handle h);
// For a pipe: *available receives the bytes that a read would return at once. Fails on other
// handles and on a pipe whose writer has gone with nothing left.
int PeekNamedPipe(Handle pipe, uint32_t* available);

// --- Files (kernel32) ------------------------------------------------------------------------
Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags);
// Nonzero with *read filled in, or 0 with the last error set. *read 0 at the end of a file.
int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read);
int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written);
int CloseHandle(Handle h);

// --- Process, time and errors (kernel32) ----------------------------------------------------
[[noreturn]] void ExitProcess(uint32_t code);
const char* GetCommandLineA();
void GetLocalTime(SystemTime* time);
void GetSystemTime(SystemTime* time);
int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime);
void Sleep(uint32_t milliseconds);
uint32_t GetLastError();
// The one form the library uses: allocates the system's text for code into *text and
// returns its length, or returns 0 and allocates nothing when there is no text.
uint32_t FormatMessageA(uint32_t flags, uint32_t code, char** text);
void* LocalFree(void* memory);

// --- Memory ----------------------------------------------------------------------------------
// True when size bytes from address can be read without a fault.
bool IsReadable(const void* address, uint32_t size);

// --- Message boxes (user32) -----------------------------------------------------------------
uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style);

}  // namespace platform

#endif
