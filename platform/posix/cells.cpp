// The cell model: the characters, colours and cursor a Windows console holds after the same
// output. Processed output follows the console's rules (a row that is just full ends at once,
// tabs as blanks), which a terminal's own differ from; what to send the terminal for each step
// is the Drawing's.
#include <cstring>

#include "platform/posix/screen.h"

namespace con32::posix {

void CellModel::Forget() {
    for (auto& row : cells)
        for (Cell& c : row) c = Cell{' ', platform::DefaultAttribute, false};
}

Cell* CellModel::At(int column, int row) {
    return column < MaxColumns && row < MaxRows ? &cells[row][column] : nullptr;
}

uint16_t CellModel::AttributeAt(int column, int row) {
    const Cell* cell = At(column, row);
    return cell ? cell->attribute : platform::DefaultAttribute;
}

bool CellModel::IsInside(platform::Coord at) const {
    return at.x >= 0 && at.y >= 0 && at.x < columns && at.y < rows;
}

void CellModel::NextRow(uint16_t fill) {
    cursorColumn = 0;
    if (cursorRow + 1 < rows) {
        ++cursorRow;
        return;
    }
    int kept = rows < MaxRows ? rows : MaxRows;
    std::memmove(cells[0], cells[1], sizeof cells[0] * static_cast<size_t>(kept - 1));
    for (Cell& c : cells[kept - 1]) c = Cell{' ', fill, true};
}

void CellModel::PutCell(uint8_t c, Drawing& drawing) {
    if (Cell* cell = At(cursorColumn, cursorRow)) *cell = Cell{c, attribute, true};
    drawing.Glyph(c, attribute);
    // A Windows console goes to the next row as soon as a row is full; a terminal waits for
    // the next character, so a row that is just full and then ended would differ by a row.
    if (++cursorColumn >= columns) {
        drawing.NewRow(attribute);
        NextRow(attribute & 0xFF);
    }
}

void CellModel::Put(uint8_t c, int next, Drawing& drawing) {
    switch (c) {
    case '\r':
        drawing.Return(next == '\n');
        cursorColumn = 0;
        return;
    case '\n':  // the row's start too, and a new row in the current colours
        drawing.NewRow(attribute);
        NextRow(attribute & 0xFF);
        return;
    case '\b':
        if (cursorColumn > 0) {
            drawing.Back();
            --cursorColumn;
        }
        return;
    case '\a':
        drawing.Bell();
        return;
    case '\t':
        do PutCell(' ', drawing);
        while (cursorColumn % 8 != 0);
        return;
    default:
        PutCell(c, drawing);
    }
}

void CellModel::NoteEcho(const char* text, size_t n, uint16_t shown) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool rowFull = false;  // the terminal waits at the last column for the next character
    auto cell = [&](uint8_t c) {
        if (rowFull) NextRow(shown);
        rowFull = false;
        if (Cell* at = At(cursorColumn, cursorRow)) *at = Cell{c, shown, true};
        if (cursorColumn + 1 < columns) ++cursorColumn;
        else rowFull = true;
    };
    for (size_t i = 0; i < n;) {
        size_t length = 0;
        uint32_t codePoint = TakeUtf8(p + i, n - i, &length);
        i += length ? length : 1;
        if (codePoint == '\n') {
            NextRow(shown);
            rowFull = false;
        } else if (codePoint == '\t') {
            int next = (cursorColumn / 8 + 1) * 8;
            cursorColumn = next < columns ? next : columns - 1;
        } else if (codePoint < 0x20 || codePoint == 0x7F) {  // echoed as ^C and the like
            cell('^');
            cell(static_cast<uint8_t>(codePoint ^ 0x40));
        } else {
            cell(CodePage437Of(codePoint));
        }
    }
}

}  // namespace con32::posix
