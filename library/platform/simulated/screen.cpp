// The simulated console's screen buffer: its size, the cursor, the current attribute, and cells
// written in place.
#include <algorithm>

#include "platform/simulated/state.h"

namespace sim::model {
namespace {

// The call `name` filling the cells from start on, row after row, each with put.
template <typename Put>
int FillCells(const char* name, Handle out, uint32_t count, Coord start, uint32_t* written,
              Put put) {
    *written = 0;
    // The log line holds the count and the start but not the characters or attributes, so tests
    // check those through the cells.
    if (Call(name, HandleName(out) + "," + Dec(count) + "," + Dec(start.x) + "," + Dec(start.y)))
        return 0;
    CellModel& cells = M().screen.cells;
    // A wrong handle is reported ahead of a bad start when both apply, and a start outside the
    // screen writes no cell at all.
    if (!IsConsoleOut(out) || !cells.IsInside(start)) {
        Fail(IsConsoleOut(out) ? platform::ErrorInvalidParameter : platform::ErrorInvalidHandle);
        return 0;
    }
    // The storage is the screen's size, row after row.
    Cell* first = cells.At(start.x, start.y);
    // A run that is too long is cut at the end of the screen and still succeeds: with 2 cells left
    // from start, a count of 5 writes 2, sets *written to 2 and returns 1.
    uint32_t n = std::min(count, cells.CellsFrom(start));
    for (uint32_t i = 0; i < n; ++i) put(first[i], i);
    *written = n;
    return 1;
}

}  // namespace
}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    if (Call("GetConsoleScreenBufferInfo", HandleName(out))) return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    const CellModel& s = M().screen.cells;
    // The model keeps its size and cursor in wider fields than Coord, hence the casts. On the
    // failure paths above, info is left unwritten.
    info->size = Coord{static_cast<int16_t>(s.columns), static_cast<int16_t>(s.rows)};
    info->cursor = Coord{static_cast<int16_t>(s.cursorColumn), static_cast<int16_t>(s.cursorRow)};
    info->attributes = s.attribute;
    return 1;
}

int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written) {
    // Only the character changes: each cell keeps its attribute, the cursor stays, and nothing is
    // added to Writes(), unlike WriteConsoleA.
    return FillCells("WriteConsoleOutputCharacterA", out, count, start, written,
                     [&](Cell& c, uint32_t i) { c.character = static_cast<uint8_t>(chars[i]); });
}

int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written) {
    return FillCells("WriteConsoleOutputAttribute", out, count, start, written,
                     [&](Cell& c, uint32_t i) { c.attribute = attrs[i]; });
}

int SetConsoleCursorPosition(Handle out, Coord position) {
    if (Call("SetConsoleCursorPosition",
             HandleName(out) + "," + Dec(position.x) + "," + Dec(position.y)))
        return 0;
    CellModel& cells = M().screen.cells;
    // Checked before either field is set, so a refused position leaves the cursor where it was.
    if (!IsConsoleOut(out) || !cells.IsInside(position)) {
        Fail(IsConsoleOut(out) ? ErrorInvalidParameter : ErrorInvalidHandle);
        return 0;
    }
    cells.cursorColumn = position.x;
    cells.cursorRow = position.y;
    return 1;
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    if (Call("SetConsoleTextAttribute", HandleName(out) + "," + Hex(attribute))) return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // Changes the current attribute only; cells already on the screen keep theirs.
    M().screen.cells.attribute = attribute;
    return 1;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

void SetScreenSize(int columns, int rows) {
    model::Screen& s = M().screen;
    // Saved first because the whole cell model is replaced below, and put back at the end so that
    // resizing does not change the current colours.
    uint16_t attribute = s.cells.attribute;
    // The storage must be sized before its data() goes to the new CellModel: assign may move the
    // buffer, which would leave a pointer taken earlier dangling. All old contents are lost, as
    // each cell becomes a blank.
    s.storage.assign(static_cast<size_t>(columns) * rows, model::Cell{' ', attribute, false});
    s.cells = model::CellModel(s.storage.data(), static_cast<uint16_t>(columns),
                               static_cast<uint16_t>(rows));
    s.cells.columns = columns;
    s.cells.rows = rows;
    s.cells.attribute = attribute;
}

void FillScreen(char c, uint16_t attr) {
    M().screen.cells.Fill(model::Cell{static_cast<uint8_t>(c), attr, false});
}

char CellChar(int column, int row) {
    return static_cast<char>(M().screen.cells.At(column, row)->character);
}
uint16_t CellAttr(int column, int row) { return M().screen.cells.At(column, row)->attribute; }

std::string ScreenRow(int row) {
    std::string s;
    for (int x = 0; x < M().screen.cells.columns; ++x) s += CellChar(x, row);
    // For "ab  " the last non-blank is at 1, so erasing starts at 2. In a blank row the search
    // gives npos, and npos + 1 wraps to 0, which empties the string.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string ScreenText() {
    std::string s;
    for (int y = 0; y < M().screen.cells.rows; ++y) s += ScreenRow(y) + "\n";
    // Only the newlines at the end go; empty rows between texts stay. Rows "A", "", "B", "" build
    // "A\n\nB\n\n", where B is at 3, so the cut at 4 leaves "A\n\nB".
    s.erase(s.find_last_not_of('\n') + 1);
    return s;
}

platform::Coord Cursor() {
    const model::CellModel& c = M().screen.cells;
    return platform::Coord{static_cast<int16_t>(c.cursorColumn), static_cast<int16_t>(c.cursorRow)};
}
uint16_t CurrentAttribute() { return M().screen.cells.attribute; }

}  // namespace sim
