// Processed output by a Windows console's rules: CR, LF, backspace, bell, tabs as blanks, and a
// row that is just full ending at once (a terminal's own rules differ there).
#include "platform/model/cells.h"

#include <cstring>

namespace con32::model {

void CellModel::Fill(Cell fill) {
    for (int i = 0; i < storedColumns_ * storedRows_; ++i) cells_[i] = fill;
}

Cell* CellModel::At(int column, int row) {
    return column < storedColumns_ && row < storedRows_ ? &cells_[row * storedColumns_ + column]
                                                        : nullptr;
}

uint16_t CellModel::AttributeAt(int column, int row) {
    const Cell* cell = At(column, row);
    return cell ? cell->attribute : platform::DefaultAttribute;
}

void CellModel::NextRow(uint16_t fill) {
    cursorColumn = 0;
    if (cursorRow + 1 < rows) {
        ++cursorRow;
        return;
    }
    int kept = rows < storedRows_ ? rows : storedRows_;
    std::memmove(cells_, cells_ + storedColumns_,
                 sizeof(Cell) * static_cast<size_t>(storedColumns_) * (kept - 1));
    Cell* last = cells_ + static_cast<size_t>(storedColumns_) * (kept - 1);
    for (int x = 0; x < storedColumns_; ++x) last[x] = Cell{' ', fill, true};
}

void CellModel::PutCell(uint8_t c, Drawing& drawing) {
    if (Cell* cell = At(cursorColumn, cursorRow)) *cell = Cell{c, attribute, true};
    drawing.Glyph(c, attribute);
    // A Windows console goes to the next row as soon as a row is full; a terminal waits for
    // the next character, so a row that is just full and then ended would differ by a row.
    if (++cursorColumn >= columns) {
        drawing.NewRow(attribute);
        NextRow(attribute);
    }
}

void CellModel::Put(uint8_t c, int next, Drawing& drawing) {
    switch (c) {
    case '\r':
        drawing.Return(next == '\n');
        cursorColumn = 0;
        return;
    case '\n':  // the row's start too, and a new row in the current attribute
        drawing.NewRow(attribute);
        NextRow(attribute);
        return;
    case '\b':
        if (cursorColumn > 0) {
            drawing.Back();
            --cursorColumn;
        }
        return;
    case '\a': drawing.Bell(); return;
    case '\t':
        do PutCell(' ', drawing);
        while (cursorColumn % 8 != 0);
        return;
    default: PutCell(c, drawing);
    }
}

}  // namespace con32::model
