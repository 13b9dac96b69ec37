// The console's screen buffer: its size, the cursor, the current attribute, and cells written in
// place. The screen-buffer record and coordinates are converted.
#include "platform/win32/win32.h"

namespace con32::platform {
namespace {

// Copied field by field, so Coord need not share COORD's layout, unlike the records that are cast.
COORD ToCoord(Coord c) {
    COORD r;
    r.X = c.x;
    r.Y = c.y;
    return r;
}

}  // namespace

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    CONSOLE_SCREEN_BUFFER_INFO i;
    BOOL ok = ::GetConsoleScreenBufferInfo(out, &i);
    // On failure *info keeps what the caller had in it, so the result must be checked before any
    // field is read.
    if (ok) {
        // The size of the whole buffer, not of the visible window, whose rectangle is not passed
        // on.
        info->size = Coord{i.dwSize.X, i.dwSize.Y};
        info->cursor = Coord{i.dwCursorPosition.X, i.dwCursorPosition.Y};
        info->attributes = i.wAttributes;
    }
    return ok;
}

int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written) {
    *written = 0;
    // With *written cleared beforehand, a failed call reports 0 cells and not a stale count.
    return ::WriteConsoleOutputCharacterA(out, chars, count, ToCoord(start), Count(written));
}

int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written) {
    *written = 0;
    // Each 16-bit element is one cell's attribute, so count is in cells, not bytes.
    return ::WriteConsoleOutputAttribute(out, attrs, count, ToCoord(start), Count(written));
}

int SetConsoleCursorPosition(Handle out, Coord position) {
    return ::SetConsoleCursorPosition(out, ToCoord(position));
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    return ::SetConsoleTextAttribute(out, attribute);
}

}  // namespace con32::platform
