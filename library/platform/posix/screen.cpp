// The console's screen buffer on a terminal: its size, the cursor, the current attribute, and
// cells written in place, each drawn again with its model cell.
#include "platform/posix/terminal_screen.h"

namespace con32::posix {
namespace {

// The cells from start on, row after row to the end of the screen, each changed by change and
// drawn again; the cursor stays.
template <typename Change>
int ChangeCells(platform::Handle out, uint32_t count, platform::Coord start, uint32_t* written,
                Change change) {
    *written = 0;
    if (!ScreenReady(out)) return 0;
    if (!Screen.IsInside(start)) {
        SetError(platform::ErrorInvalidParameter);
        return 0;
    }
    uint32_t room = Screen.CellsFrom(start);
    uint32_t n = count < room ? count : room;
    int column = start.x, row = start.y;
    EmitCursor(column, row);
    for (uint32_t i = 0; i < n; ++i) {
        Cell cell{' ', Screen.AttributeAt(column, row), true};
        if (Cell* at = Screen.At(column, row)) cell = *at;
        change(&cell, i);
        cell.known = true;
        if (Cell* at = Screen.At(column, row)) *at = cell;
        EmitColours(cell.attribute);
        EmitGlyph(cell.character);
        if (++column == Screen.columns && i + 1 < n) {
            column = 0;
            EmitCursor(column, ++row);
        }
    }
    EmitCursor(Screen.cursorColumn, Screen.cursorRow);
    Send();
    *written = n;
    return 1;
}

}  // namespace
}  // namespace con32::posix

namespace con32::platform {

using posix::Screen;

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    if (!posix::ScreenReady(out)) return 0;
    info->size = Coord{static_cast<int16_t>(Screen.columns), static_cast<int16_t>(Screen.rows)};
    info->cursor =
        Coord{static_cast<int16_t>(Screen.cursorColumn), static_cast<int16_t>(Screen.cursorRow)};
    info->attributes = Screen.attribute;
    return 1;
}

int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written) {
    return posix::ChangeCells(out, count, start, written, [&](posix::Cell* cell, uint32_t i) {
        cell->character = static_cast<uint8_t>(chars[i]);
    });
}

int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written) {
    return posix::ChangeCells(out, count, start, written,
                              [&](posix::Cell* cell, uint32_t i) { cell->attribute = attrs[i]; });
}

int SetConsoleCursorPosition(Handle out, Coord position) {
    if (!posix::ScreenReady(out)) return 0;
    if (!Screen.IsInside(position)) {
        posix::SetError(ErrorInvalidParameter);
        return 0;
    }
    Screen.cursorColumn = position.x;
    Screen.cursorRow = position.y;
    posix::EmitCursor(position.x, position.y);
    posix::Send();
    return 1;
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    // No drawing: the terminal takes the colours with the next character.
    if (!posix::IsScreenHandle(out)) {
        posix::SetError(ErrorInvalidHandle);
        return 0;
    }
    Screen.attribute = attribute;
    return 1;
}

}  // namespace con32::platform
