// The console calls and the standard handles. Input records have the system's layout and go to
// it as they are; the screen-buffer record is converted.
#include <cstddef>

#include "platform/win32/win32.h"

namespace con32::platform {
namespace {

// Passes console calls straight to the system, returning its result unchanged and leaving its last
// error for the caller to fetch. Counts and input records are filled in place through pointer
// casts, which the compile-time checks below make dependable. Coordinates and the screen-buffer
// record are copied field by field instead, so their layouts need not match.
template <typename Ours, typename Theirs>
constexpr bool SameShape() {
    // Equal size and alignment would not reveal two swapped fields, so the assertions add offset
    // checks.
    return sizeof(Ours) == sizeof(Theirs) && alignof(Ours) == alignof(Theirs);
}
// Peek and read cast the caller's records to INPUT_RECORD; a mismatch in size or in where the
// event starts has to stop the build, or key data would be read from the wrong bytes.
static_assert(SameShape<InputRecord, INPUT_RECORD>() &&
              offsetof(InputRecord, key) == offsetof(INPUT_RECORD, Event));
static_assert(SameShape<KeyEvent, KEY_EVENT_RECORD>() &&
              offsetof(KeyEvent, repeatCount) == offsetof(KEY_EVENT_RECORD, wRepeatCount) &&
              offsetof(KeyEvent, virtualKeyCode) == offsetof(KEY_EVENT_RECORD, wVirtualKeyCode) &&
              offsetof(KeyEvent, virtualScanCode) == offsetof(KEY_EVENT_RECORD, wVirtualScanCode) &&
              offsetof(KeyEvent, asciiChar) == offsetof(KEY_EVENT_RECORD, uChar) &&
              offsetof(KeyEvent, controlKeyState) == offsetof(KEY_EVENT_RECORD, dwControlKeyState));

COORD ToCoord(Coord c) {
    COORD r;
    r.X = c.x;
    r.Y = c.y;
    return r;
}

}  // namespace

Handle GetStdHandle(uint32_t which) { return ::GetStdHandle(which); }

// The counts are cleared first: the system may leave them as they were when a call fails.
int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    // The last parameter is reserved by the system and must be null.
    return ::WriteConsoleA(out, bytes, count, Count(written), nullptr);
}

int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    return ::ReadConsoleA(in, buffer, size, Count(read), nullptr);
}

int GetConsoleMode(Handle h, uint32_t* mode) { return ::GetConsoleMode(h, Count(mode)); }

int SetConsoleMode(Handle h, uint32_t mode) { return ::SetConsoleMode(h, mode); }

// Peeking leaves the records in the input queue and returns at once, with a count of 0 when none
// are waiting.
int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    return ::PeekConsoleInputA(in, reinterpret_cast<INPUT_RECORD*>(record), length, Count(count));
}

// Reading removes the records it returns and blocks until at least one is available, so a caller
// that must not wait peeks first.
int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    return ::ReadConsoleInputA(in, reinterpret_cast<INPUT_RECORD*>(record), length, Count(count));
}

int FlushConsoleInputBuffer(Handle in) { return ::FlushConsoleInputBuffer(in); }

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    CONSOLE_SCREEN_BUFFER_INFO i;
    BOOL ok = ::GetConsoleScreenBufferInfo(out, &i);
    // The local record is filled only on success; on failure the caller's info keeps its former
    // values.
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

}  // namespace con32::platform
