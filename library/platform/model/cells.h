// A Windows console's screen buffer, for the ports that keep one of their own instead of asking
// a system for it (posix: the terminal's screen; simulated: the host tests' console): cells of a
// character and an attribute, the cursor, the current attribute, and processed output by the
// console's rules. What a port shows as the cells change is its Drawing's.
#ifndef CON32_PLATFORM_MODEL_CELLS_H
#define CON32_PLATFORM_MODEL_CELLS_H

#include <cstdint>

#include "platform/platform.h"

namespace con32::model {

// known: a port wrote the cell (or a terminal echoed into it); the others hold whatever a
// terminal showed before the program, which the posix port cannot know.
struct Cell {
    uint8_t character;
    uint16_t attribute;
    bool known;
};

// What processed output shows, told by the model step by step.
class Drawing {
public:
    // A character at the cursor in the colours of attribute; the cursor one column on.
    virtual void Glyph(uint8_t c, uint16_t attribute) = 0;
    // The cursor to the next row's start; a new row is filled in attribute's colours.
    virtual void NewRow(uint16_t attribute) = 0;
    // The cursor to the row's start; lineFeedFollows: a line break comes next in the same write.
    virtual void Return(bool lineFeedFollows) = 0;
    virtual void Back() = 0;  // the cursor one column left
    virtual void Bell() = 0;

protected:
    ~Drawing() = default;
};

// Processed output that shows nothing but the cells (the simulator's console is its cells).
class Unseen final : public Drawing {
public:
    void Glyph(uint8_t, uint16_t) override {}
    void NewRow(uint16_t) override {}
    void Return(bool) override {}
    void Back() override {}
    void Bell() override {}
};

class CellModel {
public:
    // The cells live in storage of the owner's, storedColumns by storedRows (the posix port's in
    // .bss, where they cost a program nothing until used, so that the model starts as a
    // constant); the screen may be larger than the storage.
    constexpr CellModel(Cell* storage, uint16_t storedColumns, uint16_t storedRows)
        : cells_(storage), storedColumns_(storedColumns), storedRows_(storedRows) {}

    int columns = 80, rows = 25;
    int cursorColumn = 0, cursorRow = 0;
    uint16_t attribute = platform::DefaultAttribute;  // as SetConsoleTextAttribute set it

    // Every stored cell as fill.
    void Fill(Cell fill);
    // The cell, or null beyond the storage.
    Cell* At(int column, int row);
    uint16_t AttributeAt(int column, int row);
    bool IsInside(platform::Coord at) const {
        return at.x >= 0 && at.y >= 0 && at.x < columns && at.y < rows;
    }
    // How many cells there are from start on, row after row, to the end of the screen.
    uint32_t CellsFrom(platform::Coord start) const {
        return static_cast<uint32_t>(columns) * rows -
               (static_cast<uint32_t>(start.y) * columns + start.x);
    }
    // The cursor to the next row's start; at the last row the rows move up and the new row
    // takes fill.
    void NextRow(uint16_t fill);
    // One byte of processed output, as a Windows console shows it; next: the byte that follows
    // in the same write, or -1.
    void Put(uint8_t c, int next, Drawing& drawing);

private:
    void PutCell(uint8_t c, Drawing& drawing);

    Cell* cells_;
    uint16_t storedColumns_, storedRows_;
};

}  // namespace con32::model

#endif
