// Drawing over the console's screen without entering it in the model, for message boxes: on the
// terminal's alternate screen where it has one, and the model's cells drawn again where it has
// none.
#include "platform/posix/terminal_screen.h"

namespace con32::posix {

void DrawOver(int column, int row, const char* text, size_t n, uint16_t attribute) {
    if (!Prepare() || row < 0 || row >= Screen.rows) return;
    EmitCursor(column, row);
    for (size_t i = 0; i < n && column + static_cast<int>(i) < Screen.columns; ++i) {
        EmitColours(attribute);
        EmitGlyph(static_cast<uint8_t>(text[i]));
    }
}

void DrawModel(int column, int row, int width, int height) {
    if (!Prepare()) return;
    for (int y = row; y < row + height && y < Screen.rows; ++y) {
        EmitCursor(column, y);
        for (int x = column; x < column + width && x < Screen.columns; ++x) {
            const Cell* cell = Screen.At(x, y);
            EmitColours(cell ? cell->attribute : platform::DefaultAttribute);
            EmitGlyph(cell ? cell->character : ' ');
        }
    }
}

void EnterAlternateScreen() {
    if (!Prepare()) return;
    // The cursor saved, a blank screen shown; blanked in the terminal's own colours, as some
    // terminals blank it in the colours in use.
    Emit("\033[0m\033[?1049h", 12);
    SetShownColours(platform::DefaultAttribute, true);
    // The cells the port knows, drawn there; on a terminal that ignores the switch they are
    // drawn over themselves, and the others stay as they are.
    int rows = Screen.rows < StoredRows ? Screen.rows : StoredRows;
    int columns = Screen.columns < StoredColumns ? Screen.columns : StoredColumns;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const Cell& cell = *Screen.At(x, y);
            if (!cell.known) continue;
            if (x == 0 || !Screen.At(x - 1, y)->known) EmitCursor(x, y);
            EmitColours(cell.attribute);
            EmitGlyph(cell.character);
        }
}

bool LeaveAlternateScreen() {
    if (!Prepare()) return false;
    // Leaving puts the cursor back where it was saved; a terminal that ignores the switch
    // leaves it where it was put last, which is elsewhere.
    int column = Screen.cursorColumn > 0 ? 0 : 1, row = Screen.cursorRow;
    if (column >= Screen.columns) column = 0, row = Screen.cursorRow > 0 ? 0 : 1;
    EmitCursor(column, row);
    Emit("\033[?1049l", 8);
    // The colours are those saved with the cursor, or the box's.
    SetShownColours(ShownColours(), false);
    Send();
    int x, y;
    return AskCursor(&x, &y) && x == Screen.cursorColumn && y == Screen.cursorRow;
}

void FinishDrawing() {
    EmitCursor(Screen.cursorColumn, Screen.cursorRow);
    Send();
}

}  // namespace con32::posix
