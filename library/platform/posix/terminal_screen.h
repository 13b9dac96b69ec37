// The console's screen on a terminal. Its cells are the model's (platform/model/cells.h): what a
// Windows console holds after the same output, kept because a terminal cannot be asked for a
// cell's character (to colour it again) and answers for its cursor only by a round trip. The
// files of the screen, one subject each:
//   terminal_screen.cpp  the terminal's screen: its size, the cursor found, the model in step
//                        with what the port writes and the terminal echoes
//   escapes.cpp          the bytes and escape sequences sent to the terminal, gathered into one
//                        write
//   overlay.cpp          drawing over the screen without entering it in the model (message
//                        boxes)
//   console_output.cpp, screen.cpp  the platform calls of output and of the screen buffer
// Private to them and to the port's unit tests; the rest of the port uses posix.h.
#ifndef CON32_PLATFORM_POSIX_TERMINAL_SCREEN_H
#define CON32_PLATFORM_POSIX_TERMINAL_SCREEN_H

#include <cstddef>
#include <cstdint>

#include "platform/model/cells.h"
#include "platform/posix/posix.h"

namespace con32::posix {

using model::Cell;
using model::CellModel;
using model::Drawing;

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

// --- The screen (terminal_screen.cpp) -----------------------------------------------------------
// The model of the terminal's screen; its cells are stored up to this extent (the screen may be
// larger).
constexpr int StoredColumns = 512, StoredRows = 256;
extern CellModel Screen;
// Ready to draw: the screen's size taken (again after a resize or a stop) and the cursor found.
// False when there is nothing to draw on.
bool Prepare();
// The screen of handle out, ready to draw; otherwise false, the call failing as a Windows
// console call on a handle that is no console output does.
inline bool ScreenReady(platform::Handle out) {
    if (IsScreenHandle(out) && Prepare()) return true;
    SetError(platform::ErrorInvalidHandle);
    return false;
}

}  // namespace con32::posix

#endif
