// The simulated console's screen buffer, its processed output, and what reaches the standard
// output, console or not.
#include <algorithm>

#include "platform/simulated/model.h"

namespace sim::model {
namespace {

// Plays a console screen in memory: cells stored row after row in one vector, a cursor and a
// current attribute, all reached through M(). Console writes are logged whole, then go byte by
// byte through Show, which moves the cursor and scrolls; the two fill calls change cells directly
// and leave the cursor alone. Each console call first goes to Call, and a true result ends it with
// 0 before the screen is touched. The sim functions at the end read and set the same state without
// Call. Cell lookup checks no bounds, so coordinates must already be inside.
Cell& At(int x, int y) { return M().screen.cells[y * M().screen.columns + x]; }

// On the last row the cursor keeps its row and the contents move up instead, losing the top row.
void NextLine() {
    Screen& s = M().screen;
    s.cursor.x = 0;
    if (s.cursor.y + 1 < s.rows) {
        ++s.cursor.y;
        return;
    }
    // The ranges overlap, which std::copy allows here because the destination starts before the
    // source. The freed bottom row takes the current attribute.
    std::copy(s.cells.begin() + s.columns, s.cells.end(), s.cells.begin());
    std::fill(s.cells.end() - s.columns, s.cells.end(), Cell{' ', s.attribute});
}

// Coordinates are signed, so negative ones are refused too. On 80 by 25, (79,24) is the last cell
// accepted.
bool Inside(Coord c) {
    const Screen& s = M().screen;
    return c.x >= 0 && c.y >= 0 && c.x < s.columns && c.y < s.rows;
}

// The call `name` filling the cells from start on, row after row, each with put.
template <typename Put>
int FillCells(const char* name, Handle out, uint32_t count, Coord start, uint32_t* written,
              Put put) {
    *written = 0;
    if (Call(name, HandleName(out) + "," + Dec(count) + "," + Dec(start.x) + "," + Dec(start.y)))
        return 0;
    // A wrong handle is reported ahead of a bad start. The start must be inside before the count
    // is clipped, or the unsigned subtraction below could wrap.
    if (!IsConsoleOut(out) || !Inside(start)) {
        Fail(IsConsoleOut(out) ? platform::ErrorInvalidParameter : platform::ErrorInvalidHandle);
        return 0;
    }
    Screen& s = M().screen;
    size_t first = static_cast<size_t>(start.y) * s.columns + start.x;
    // A run past the end is cut short and still succeeds: on 80 by 25, count 5 from (78,24) gives
    // first 1998 of 2000, so two cells are filled.
    size_t n = std::min<size_t>(count, s.cells.size() - first);
    for (size_t i = 0; i < n; ++i) put(s.cells[first + i], i);
    *written = static_cast<uint32_t>(n);
    return 1;
}

}  // namespace

void Show(char c) {
    Screen& s = M().screen;
    switch (c) {
    case '\r': s.cursor.x = 0; return;
    case '\n': NextLine(); return;
    // Backspace erases nothing and stops at column 0.
    case '\b': if (s.cursor.x > 0) --s.cursor.x; return;
    case '\a': return;
    case '\t':
        // The space comes first, so a tab moves at least one column: from 3 it writes five blanks
        // to reach 8. A wrap at the row's end sets x to 0, which also ends the loop.
        do Show(' '); while (s.cursor.x % 8 != 0);
        return;
    default:
        At(s.cursor.x, s.cursor.y) = Cell{c, s.attribute};
        // Wrapping as soon as the last column is filled keeps the cursor inside the buffer;
        // filling the bottom right cell therefore scrolls at once.
        if (++s.cursor.x == s.columns) NextLine();
    }
}

}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    if (Call("WriteConsoleA", HandleName(out) + "," + Quote(bytes, count) + "," + Dec(count)))
        return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    const char* p = static_cast<const char*>(bytes);
    // The log takes the raw bytes, control characters included, so it still holds text that later
    // scrolls away.
    M().screen.writes.emplace_back(p, count);
    for (uint32_t i = 0; i < count; ++i) Show(p[i]);
    *written = count;
    return 1;
}

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    if (Call("GetConsoleScreenBufferInfo", HandleName(out))) return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    const Screen& s = M().screen;
    info->size = Coord{static_cast<int16_t>(s.columns), static_cast<int16_t>(s.rows)};
    info->cursor = s.cursor;
    info->attributes = s.attribute;
    return 1;
}

int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written) {
    return FillCells("WriteConsoleOutputCharacterA", out, count, start, written,
                     [&](Cell& c, size_t i) { c.c = chars[i]; });
}

int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written) {
    return FillCells("WriteConsoleOutputAttribute", out, count, start, written,
                     [&](Cell& c, size_t i) { c.attr = attrs[i]; });
}

int SetConsoleCursorPosition(Handle out, Coord position) {
    if (Call("SetConsoleCursorPosition",
             HandleName(out) + "," + Dec(position.x) + "," + Dec(position.y)))
        return 0;
    if (!IsConsoleOut(out) || !Inside(position)) {
        Fail(IsConsoleOut(out) ? ErrorInvalidParameter : ErrorInvalidHandle);
        return 0;
    }
    M().screen.cursor = position;
    return 1;
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    if (Call("SetConsoleTextAttribute", HandleName(out) + "," + Hex(attribute))) return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // Cells already drawn keep their attribute; later characters and rows opened by scrolling take
    // the new one.
    M().screen.attribute = attribute;
    return 1;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

const std::vector<std::string>& Writes() { return M().screen.writes; }

std::string Output() {
    std::string all;
    for (const std::string& w : M().screen.writes) all += w;
    return all;
}

// Old contents go and the cursor returns to the origin, but the write log and the current
// attribute stay.
void SetScreenSize(int columns, int rows) {
    model::Screen& s = M().screen;
    s.columns = columns;
    s.rows = rows;
    s.cells.assign(static_cast<size_t>(columns) * rows, model::Cell{' ', s.attribute});
    s.cursor = platform::Coord{0, 0};
}

void FillScreen(char c, uint16_t attr) {
    std::fill(M().screen.cells.begin(), M().screen.cells.end(), model::Cell{c, attr});
}

char CellChar(int column, int row) { return model::At(column, row).c; }
uint16_t CellAttr(int column, int row) { return model::At(column, row).attr; }

std::string ScreenRow(int row) {
    std::string s;
    for (int x = 0; x < M().screen.columns; ++x) s += model::At(x, row).c;
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Blank rows at the bottom vanish with the trailing newlines; those above the last text remain as
// empty lines.
std::string ScreenText() {
    std::string s;
    for (int y = 0; y < M().screen.rows; ++y) s += ScreenRow(y) + "\n";
    s.erase(s.find_last_not_of('\n') + 1);
    return s;
}

platform::Coord Cursor() { return M().screen.cursor; }
uint16_t CurrentAttribute() { return M().screen.attribute; }

}  // namespace sim
