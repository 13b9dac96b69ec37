// The console's screen on a terminal: the terminal's size and cursor, and the cell model kept in
// step with all that the port writes and the terminal echoes. Output is shown as a Windows
// console shows it (the model's rules), in the terminal's bytes (escapes.cpp).
#include <signal.h>

#include <cstring>

#include "platform/posix/system_calls.h"
#include "platform/posix/terminal_screen.h"

namespace con32::posix {
namespace {

Cell ScreenCells[StoredRows][StoredColumns];
bool Prepared;
volatile sig_atomic_t Resized;           // set at a resize and after a stop: look again
volatile sig_atomic_t ColoursForgotten;  // set after a stop

void OnResize(int) { Resized = 1; }

// The cells after the terminal itself echoed text (UTF-8) in the colours `shown`: its rules, not
// Windows' (it waits at the last column for the next character). Returns how many times the
// cursor went on to a next row.
int NoteEchoed(const char* text, size_t n, uint16_t shown) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool rowFull = false;
    int rowsOn = 0;
    auto cell = [&](uint8_t c) {
        if (rowFull) {
            Screen.NextRow(shown);
            ++rowsOn;
        }
        rowFull = false;
        if (Cell* at = Screen.At(Screen.cursorColumn, Screen.cursorRow)) *at = Cell{c, shown, true};
        if (Screen.cursorColumn + 1 < Screen.columns) ++Screen.cursorColumn;
        else rowFull = true;
    };
    for (size_t i = 0; i < n;) {
        size_t length = 0;
        uint32_t codePoint = TakeUtf8(p + i, n - i, &length);
        i += length ? length : 1;
        if (codePoint == '\n') {
            Screen.NextRow(shown);
            ++rowsOn;
            rowFull = false;
        } else if (codePoint == '\t') {
            int next = (Screen.cursorColumn / 8 + 1) * 8;
            Screen.cursorColumn = next < Screen.columns ? next : Screen.columns - 1;
        } else if (codePoint < 0x20 || codePoint == 0x7F) {  // echoed as ^C and the like
            cell('^');
            cell(static_cast<uint8_t>(codePoint ^ 0x40));
        } else {
            cell(CodePage437Of(codePoint));
        }
    }
    return rowsOn;
}

}  // namespace

CellModel Screen(&ScreenCells[0][0], StoredColumns, StoredRows);

bool Prepare() {
    int fd = DrawFd();
    if (fd < 0) return false;
    if (Prepared && !Resized) return true;
    if (!Prepared) {
        Screen.Fill(Cell{' ', platform::DefaultAttribute, false});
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
    SetNewlineReturns(sys::tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) &&
                      (settings.c_oflag & ONLCR));
    winsize size{};
    if (sys::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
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
    NoteEchoed(text, n, ShownColours());
}

void PrepareScreen() { Prepare(); }

void EchoAgainFromItsStart(const char* text, size_t n) {
    if (!Prepare()) return;
    int column = Screen.cursorColumn;
    // Each row gone on from the start is a row down, or where the screen moved up under the
    // cursor, the start's row a row up.
    int rowsOn = NoteEchoed(text, n, ShownColours());
    int row = Screen.cursorRow - rowsOn;
    if (row < 0) row = 0, column = 0;
    Screen.cursorColumn = column;
    Screen.cursorRow = row;
    EmitCursor(column, row);
    Send();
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
