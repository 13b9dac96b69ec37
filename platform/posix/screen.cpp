// The console's screen on a terminal: output as a Windows console shows it (processed output in
// code page 437, the line ended at once when a row is full, tabs as blanks), colours as the
// terminal's 16, and the cell calls of the screen buffer. A model of the cells and the cursor
// follows every byte written, because a terminal cannot be asked for a cell's character (to
// colour it again) and answers for its cursor only by a round trip.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

constexpr int MaxColumns = 512, MaxRows = 256;  // the model's extent; the screen may be larger
constexpr uint16_t DefaultAttribute = 0x07;     // the terminal's own colours
constexpr uint32_t OutputMode = 0x3;            // processed output, wrapping at the end of a row

// known: the port drew the cell (or the terminal echoed into it); the others hold whatever was
// on the screen before the program, which the port cannot know.
struct Cell { uint8_t character; uint16_t attribute; bool known; };

Cell Cells[MaxRows][MaxColumns];
int Columns = 80, Rows = 25;
int CursorColumn, CursorRow;
uint16_t Attribute = DefaultAttribute;  // the text attribute, as SetConsoleTextAttribute set it
uint16_t ShownColours = DefaultAttribute;  // the colours the terminal writes with now
bool ColoursKnown = true;                 // false: ShownColours is a guess, sent again before use
bool Prepared;
bool NewlineReturns;  // the terminal's output turns LF into CR LF (onlcr), as it mostly does
volatile sig_atomic_t Resized;            // set at a resize and after a stop: look again
volatile sig_atomic_t ColoursForgotten;   // set after a stop

// What one call sends, in one write where it fits.
char Pending[4096];
size_t PendingLength;

int DrawFd() { return ScreenFd() >= 0 ? ScreenFd() : TerminalFd(); }

void Send() {
    if (PendingLength > 0) WriteAll(DrawFd(), Pending, PendingLength);
    PendingLength = 0;
}

void Emit(const char* bytes, size_t n) {
    if (PendingLength + n > sizeof Pending) Send();
    std::memcpy(Pending + PendingLength, bytes, n);
    PendingLength += n;
}

// The cursor to the next row's start, in as few bytes as the terminal's settings allow.
void EmitNewRow() {
    if (NewlineReturns) Emit("\n", 1);
    else Emit("\r\n", 2);
}

void EmitCursor(int column, int row) {
    char b[24];
    int n = std::snprintf(b, sizeof b, "\033[%d;%dH", row + 1, column + 1);
    Emit(b, static_cast<size_t>(n));
}

void EmitColours(uint16_t attribute) {
    if (ColoursKnown && (attribute & 0xFF) == ShownColours) return;
    char b[16];
    Emit(b, PutColours(attribute, b));
    ShownColours = attribute & 0xFF;
    ColoursKnown = true;
    if (ShownColours != DefaultAttribute) NoteScreenChanged();
}

// A cell's character as the console shows it: its glyph, a blank for 0.
void EmitGlyph(uint8_t c) {
    char b[4];
    Emit(b, PutUtf8(c == 0 ? ' ' : UnicodeOf437(c), b));
}

Cell* CellAt(int column, int row) {
    return column < MaxColumns && row < MaxRows ? &Cells[row][column] : nullptr;
}

uint16_t AttributeAt(int column, int row) {
    const Cell* cell = CellAt(column, row);
    return cell ? cell->attribute : DefaultAttribute;
}

void OnResize(int) { Resized = 1; }

// The cursor to the next row's start; at the last row the screen moves up and the new row
// takes the current colours, as the terminal fills it.
void NextRow() {
    CursorColumn = 0;
    if (CursorRow + 1 < Rows) {
        ++CursorRow;
        return;
    }
    int rows = Rows < MaxRows ? Rows : MaxRows;
    std::memmove(Cells[0], Cells[1], sizeof Cells[0] * static_cast<size_t>(rows - 1));
    for (Cell& c : Cells[rows - 1]) c = Cell{' ', ShownColours, true};
}

// Ready to draw: the screen's size taken (again after a resize) and the cursor found.
bool Prepare() {
    int fd = DrawFd();
    if (fd < 0) return false;
    if (Prepared && !Resized) return true;
    if (!Prepared) {
        for (auto& row : Cells)
            for (Cell& c : row) c = Cell{' ', DefaultAttribute, false};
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
        ShownColours = DefaultAttribute;
        ColoursKnown = false;
    }
    termios settings{};
    NewlineReturns = tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) &&
                     (settings.c_oflag & ONLCR);
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        Columns = size.ws_col > 0x7FFF ? 0x7FFF : size.ws_col;
        Rows = size.ws_row > 0x7FFF ? 0x7FFF : size.ws_row;
    }
    Prepared = true;
    FindCursor();
    return true;
}

// One byte of processed output, as a Windows console shows it.
void PutCell(uint8_t c) {
    if (Cell* cell = CellAt(CursorColumn, CursorRow)) *cell = Cell{c, Attribute, true};
    EmitColours(Attribute);
    EmitGlyph(c);
    // A Windows console goes to the next row as soon as a row is full; a terminal waits for
    // the next character, so a row that is just full and then ended would differ by a row.
    if (++CursorColumn >= Columns) {
        EmitNewRow();
        NextRow();
    }
}

// next: the byte that follows in the same write, or -1.
void Put(uint8_t c, int next) {
    switch (c) {
    case '\r':
        // Before a line feed, which returns to the row's start itself, a CR would only be sent
        // twice over (CR CR LF where the terminal adds its own).
        if (next != '\n') Emit("\r", 1);
        CursorColumn = 0;
        return;
    case '\n':  // the row's start too, and a new row in the current colours
        EmitColours(Attribute);
        EmitNewRow();
        NextRow();
        return;
    case '\b':
        if (CursorColumn > 0) {
            Emit("\b", 1);
            --CursorColumn;
        }
        return;
    case '\a':
        Emit("\a", 1);
        return;
    case '\t':
        do PutCell(' ');
        while (CursorColumn % 8 != 0);
        return;
    default:
        PutCell(c);
    }
}

bool IsInside(platform::Coord at) {
    return at.x >= 0 && at.y >= 0 && at.x < Columns && at.y < Rows;
}

// The cells from start on, row after row to the end of the screen, each changed by change and
// drawn again; the cursor stays.
template <typename Change>
int ChangeCells(platform::Handle out, uint32_t count, platform::Coord start, uint32_t* written,
                Change change) {
    *written = 0;
    if (!IsScreenHandle(out) || !Prepare()) {
        SetError(ErrorInvalidHandle);
        return 0;
    }
    if (!IsInside(start)) {
        SetError(ErrorInvalidParameter);
        return 0;
    }
    uint64_t first = static_cast<uint64_t>(start.y) * Columns + start.x;
    uint64_t room = static_cast<uint64_t>(Columns) * Rows - first;
    uint32_t n = count < room ? count : static_cast<uint32_t>(room);
    int column = start.x, row = start.y;
    EmitCursor(column, row);
    for (uint32_t i = 0; i < n; ++i) {
        Cell cell{' ', AttributeAt(column, row), true};
        if (Cell* at = CellAt(column, row)) cell = *at;
        change(&cell, i);
        cell.known = true;
        if (Cell* at = CellAt(column, row)) *at = cell;
        EmitColours(cell.attribute);
        EmitGlyph(cell.character);
        if (++column == Columns && i + 1 < n) {
            column = 0;
            EmitCursor(column, ++row);
        }
    }
    EmitCursor(CursorColumn, CursorRow);
    Send();
    *written = n;
    return 1;
}

}  // namespace

bool IsScreenHandle(platform::Handle h) { return FdOf(h) == 1 && ScreenFd() == 1; }

uint32_t ScreenOutputMode() { return OutputMode; }

size_t PutColours(uint16_t attribute, char* out) {
    if ((attribute & 0xFF) == DefaultAttribute) {
        std::memcpy(out, "\033[0m", 4);
        return 4;
    }
    // Windows' colour bits are blue 1, green 2, red 4; the terminal's red 1, green 2, blue 4.
    auto terminalColour = [](unsigned c) { return (c & 1) << 2 | (c & 2) | (c & 4) >> 2; };
    unsigned fg = attribute & 0xF, bg = attribute >> 4 & 0xF;
    int n = std::snprintf(out, 16, "\033[0;%u;%um", (fg & 8 ? 90 : 30) + terminalColour(fg),
                          (bg & 8 ? 100 : 40) + terminalColour(bg));
    return static_cast<size_t>(n);
}

void EchoText(const char* text, size_t n) {
    if (!Prepare()) return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; i < n; ++i) Put(p[i], i + 1 < n ? p[i + 1] : -1);
    Send();
}

void NoteEcho(const char* text, size_t n) {
    if (!Prepare()) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool rowFull = false;  // the terminal waits at the last column for the next character
    auto cell = [&](uint8_t c) {
        if (rowFull) NextRow();
        rowFull = false;
        if (Cell* at = CellAt(CursorColumn, CursorRow)) *at = Cell{c, ShownColours, true};
        if (CursorColumn + 1 < Columns) ++CursorColumn;
        else rowFull = true;
    };
    for (size_t i = 0; i < n;) {
        size_t length = 0;
        uint32_t codePoint = TakeUtf8(p + i, n - i, &length);
        i += length ? length : 1;
        if (codePoint == '\n') {
            NextRow();
            rowFull = false;
        } else if (codePoint == '\t') {
            int next = (CursorColumn / 8 + 1) * 8;
            CursorColumn = next < Columns ? next : Columns - 1;
        } else if (codePoint < 0x20 || codePoint == 0x7F) {  // echoed as ^C and the like
            cell('^');
            cell(static_cast<uint8_t>(codePoint ^ 0x40));
        } else {
            cell(CodePage437Of(codePoint));
        }
    }
}

void NoteScreenDisturbed() {
    ColoursForgotten = 1;
    Resized = 1;
}

void FindCursor() {
    Send();
    int column, row;
    if (!AskCursor(&column, &row)) return;
    CursorColumn = column < Columns ? column : Columns - 1;
    CursorRow = row < Rows ? row : Rows - 1;
}

bool ScreenSize(int* columns, int* rows) {
    if (!Prepare()) return false;
    *columns = Columns;
    *rows = Rows;
    return true;
}

void DrawOver(int column, int row, const char* text, size_t n, uint16_t attribute) {
    if (!Prepare() || row < 0 || row >= Rows) return;
    EmitCursor(column, row);
    for (size_t i = 0; i < n && column + static_cast<int>(i) < Columns; ++i) {
        EmitColours(attribute);
        EmitGlyph(static_cast<uint8_t>(text[i]));
    }
}

void DrawModel(int column, int row, int width, int height) {
    if (!Prepare()) return;
    for (int y = row; y < row + height && y < Rows; ++y) {
        EmitCursor(column, y);
        for (int x = column; x < column + width && x < Columns; ++x) {
            const Cell* cell = CellAt(x, y);
            EmitColours(cell ? cell->attribute : DefaultAttribute);
            EmitGlyph(cell ? cell->character : ' ');
        }
    }
}

void EnterAlternateScreen() {
    if (!Prepare()) return;
    // The cursor saved, a blank screen shown; blanked in the terminal's own colours, as some
    // terminals blank it in the colours in use.
    Emit("\033[0m\033[?1049h", 12);
    ShownColours = DefaultAttribute;
    ColoursKnown = true;
    // The cells the port knows, drawn there; on a terminal that ignores the switch they are
    // drawn over themselves, and the others stay as they are.
    int rows = Rows < MaxRows ? Rows : MaxRows, columns = Columns < MaxColumns ? Columns : MaxColumns;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const Cell& cell = Cells[y][x];
            if (!cell.known) continue;
            if (x == 0 || !Cells[y][x - 1].known) EmitCursor(x, y);
            EmitColours(cell.attribute);
            EmitGlyph(cell.character);
        }
}

bool LeaveAlternateScreen() {
    if (!Prepare()) return false;
    // Leaving puts the cursor back where it was saved; a terminal that ignores the switch
    // leaves it where it was put last, which is elsewhere.
    int column = CursorColumn > 0 ? 0 : 1, row = CursorRow;
    if (column >= Columns) column = 0, row = CursorRow > 0 ? 0 : 1;
    EmitCursor(column, row);
    Emit("\033[?1049l", 8);
    ColoursKnown = false;  // the colours are those saved with the cursor, or the box's
    Send();
    int x, y;
    return AskCursor(&x, &y) && x == CursorColumn && y == CursorRow;
}

void FinishDrawing() {
    EmitCursor(CursorColumn, CursorRow);
    Send();
}

}  // namespace con32::posix

namespace con32::platform {

int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    if (!posix::IsScreenHandle(out) || !posix::Prepare()) {
        posix::SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i) posix::Put(p[i], i + 1 < count ? p[i + 1] : -1);
    posix::Send();
    *written = count;
    return 1;
}

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    if (!posix::IsScreenHandle(out) || !posix::Prepare()) {
        posix::SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    info->size = Coord{static_cast<int16_t>(posix::Columns), static_cast<int16_t>(posix::Rows)};
    info->cursor = Coord{static_cast<int16_t>(posix::CursorColumn), static_cast<int16_t>(posix::CursorRow)};
    info->attributes = posix::Attribute;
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
    if (!posix::IsScreenHandle(out) || !posix::Prepare()) {
        posix::SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    if (!posix::IsInside(position)) {
        posix::SetError(platform::ErrorInvalidParameter);
        return 0;
    }
    posix::CursorColumn = position.x;
    posix::CursorRow = position.y;
    posix::EmitCursor(position.x, position.y);
    posix::Send();
    return 1;
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    if (!posix::IsScreenHandle(out)) {
        posix::SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    posix::Attribute = attribute;  // the terminal takes the colours with the next character
    return 1;
}

}  // namespace con32::platform
