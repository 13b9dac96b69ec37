// The console's screen on a terminal, in four files of one subject each:
//   cells.cpp     the cell model: what a Windows console holds after the same output (processed
//                 output's rules), kept because a terminal cannot be asked for a cell's
//                 character (to colour it again) and answers for its cursor only by a round trip
//   escapes.cpp   the bytes and escape sequences sent to the terminal, gathered into one write
//   screen.cpp    the terminal's screen (its size, the cursor found, the model in step) and the
//                 platform calls of the screen buffer
//   overlay.cpp   drawing over the screen without entering it in the model (message boxes)
// Private to them and to the port's unit tests; the rest of the port uses posix.h.
#ifndef CON32_PLATFORM_POSIX_SCREEN_H
#define CON32_PLATFORM_POSIX_SCREEN_H

#include <cstddef>
#include <cstdint>

#include "platform/posix/posix.h"

namespace con32::posix {

// --- The cell model (cells.cpp) -------------------------------------------------------------
// known: the port drew the cell (or the terminal echoed into it); the others hold whatever was
// on the screen before the program, which the port cannot know.
struct Cell { uint8_t character; uint16_t attribute; bool known; };

// What processed output sends to the terminal, told by the model as it goes.
class Drawing {
public:
    // A character at the cursor in the colours of attribute; the cursor one column on.
    virtual void Glyph(uint8_t c, uint16_t attribute) = 0;
    // The cursor to the next row's start; the terminal fills a new row in attribute's colours.
    virtual void NewRow(uint16_t attribute) = 0;
    // The cursor to the row's start; lineFeedFollows: a line break comes next in the same write.
    virtual void Return(bool lineFeedFollows) = 0;
    virtual void Back() = 0;  // the cursor one column left
    virtual void Bell() = 0;

protected:
    ~Drawing() = default;
};

struct CellModel {
    static constexpr int MaxColumns = 512, MaxRows = 256;  // the screen may be larger
    using Rows = Cell[MaxRows][MaxColumns];

    // The cells live in storage of the owner's (the port's in .bss, where they cost a program
    // nothing until used), so that the model itself starts as a constant.
    explicit constexpr CellModel(Rows& storage) : cells(storage) {}

    int columns = 80, rows = 25;
    int cursorColumn = 0, cursorRow = 0;
    uint16_t attribute = platform::DefaultAttribute;  // as SetConsoleTextAttribute set it
    Rows& cells;

    // Every cell blank in the default attribute, and unknown.
    void Forget();
    // The cell, or null beyond the model's extent.
    Cell* At(int column, int row);
    uint16_t AttributeAt(int column, int row);
    bool IsInside(platform::Coord at) const;
    // The cursor to the next row's start; at the last row the rows move up and the new row
    // takes fill, the colours the terminal fills it with.
    void NextRow(uint16_t fill);
    // One byte of processed output, as a Windows console shows it; next: the byte that follows
    // in the same write, or -1.
    void Put(uint8_t c, int next, Drawing& drawing);
    // The cells after the terminal itself echoed text (UTF-8) in the colours `shown`: its rules,
    // not Windows' (it waits at the last column for the next character).
    void NoteEcho(const char* text, size_t n, uint16_t shown);

private:
    void PutCell(uint8_t c, Drawing& drawing);
};

// --- Bytes and escape sequences (escapes.cpp): what one call sends, in one write where it fits -
void Emit(const char* bytes, size_t n);
void Send();
void EmitCursor(int column, int row);
// The colours of attribute, unless the terminal writes in them already.
void EmitColours(uint16_t attribute);
// A cell's character as the console shows it: its glyph, a blank for 0.
void EmitGlyph(uint8_t c);
// The colours the terminal writes with now; known false: a guess, sent again before use.
uint16_t ShownColours();
void SetShownColours(uint16_t colours, bool known);
// Whether the terminal's output turns LF into CR LF (onlcr), as it mostly does: looked at again
// by the screen whenever it looks at the terminal.
void SetNewlineReturns(bool returns);
// The Drawing of processed output onto the terminal.
Drawing& TerminalDrawing();
// Where the screen is drawn: the screen when there is one, else the terminal.
int DrawFd();

// --- The screen (screen.cpp) --------------------------------------------------------------------
// The model of the terminal's screen.
extern CellModel Screen;
// Ready to draw: the screen's size taken (again after a resize or a stop) and the cursor found.
// False when there is nothing to draw on.
bool Prepare();

}  // namespace con32::posix

#endif
