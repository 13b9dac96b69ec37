// The console's screen on a terminal: the terminal's size and cursor, the cell model kept in
// step with all that the port writes and the terminal echoes, and the platform calls of the
// screen buffer. Output is shown as a Windows console shows it (cells.cpp), in the terminal's
// bytes (escapes.cpp).
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/screen.h"

namespace con32::posix {
namespace {

CellModel::Rows ScreenCells;
bool Prepared;
volatile sig_atomic_t Resized;            // set at a resize and after a stop: look again
volatile sig_atomic_t ColoursForgotten;   // set after a stop

void OnResize(int) { Resized = 1; }

// The screen of handle out, ready to draw; otherwise the call fails as a Windows console call
// on a handle that is no console output does.
bool ScreenReady(platform::Handle out) {
    if (IsScreenHandle(out) && Prepare()) return true;
    SetError(platform::ErrorInvalidHandle);
    return false;
}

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
    uint64_t first = static_cast<uint64_t>(start.y) * Screen.columns + start.x;
    uint64_t room = static_cast<uint64_t>(Screen.columns) * Screen.rows - first;
    uint32_t n = count < room ? count : static_cast<uint32_t>(room);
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

CellModel Screen(ScreenCells);

bool Prepare() {
    int fd = DrawFd();
    if (fd < 0) return false;
    if (Prepared && !Resized) return true;
    if (!Prepared) {
        Screen.Forget();
        // Whatever colours an earlier program left, text starts in the terminal's own.
        Emit("\033[0m", 4);
        struct sigaction old;
        if (sigaction(SIGWINCH, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_handler = OnResize;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            sigaction(SIGWINCH, &action, nullptr);
        }
    }
    Resized = 0;
    if (ColoursForgotten) {
        ColoursForgotten = 0;
        SetShownColours(platform::DefaultAttribute, false);
    }
    termios settings{};
    SetNewlineReturns(tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) &&
                      (settings.c_oflag & ONLCR));
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        Screen.columns = size.ws_col > 0x7FFF ? 0x7FFF : size.ws_col;
        Screen.rows = size.ws_row > 0x7FFF ? 0x7FFF : size.ws_row;
    }
    Prepared = true;
    FindCursor();
    return true;
}

bool IsScreenHandle(platform::Handle h) { return FdOf(h) == 1 && ScreenFd() == 1; }

void EchoText(const char* text, size_t n) {
    if (!Prepare()) return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; i < n; ++i) Screen.Put(p[i], i + 1 < n ? p[i + 1] : -1, TerminalDrawing());
    Send();
}

void NoteEcho(const char* text, size_t n) {
    if (!Prepare()) return;
    Screen.NoteEcho(text, n, ShownColours());
}

void NoteScreenDisturbed() {
    ColoursForgotten = 1;
    Resized = 1;
}

void FindCursor() {
    Send();
    int column, row;
    if (!AskCursor(&column, &row)) return;
    Screen.cursorColumn = column < Screen.columns ? column : Screen.columns - 1;
    Screen.cursorRow = row < Screen.rows ? row : Screen.rows - 1;
}

bool ScreenSize(int* columns, int* rows) {
    if (!Prepare()) return false;
    *columns = Screen.columns;
    *rows = Screen.rows;
    return true;
}

}  // namespace con32::posix

namespace con32::platform {

using posix::Screen;

int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    if (!posix::ScreenReady(out)) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i)
        Screen.Put(p[i], i + 1 < count ? p[i + 1] : -1, posix::TerminalDrawing());
    posix::Send();
    *written = count;
    return 1;
}

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    if (!posix::ScreenReady(out)) return 0;
    info->size = Coord{static_cast<int16_t>(Screen.columns), static_cast<int16_t>(Screen.rows)};
    info->cursor = Coord{static_cast<int16_t>(Screen.cursorColumn), static_cast<int16_t>(Screen.cursorRow)};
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
