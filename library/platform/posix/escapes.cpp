// The bytes the screen sends the terminal: glyphs in UTF-8, the cursor's moves, colours as the
// terminal's 16, line breaks as the terminal's settings want them; gathered so that one call
// reaches the terminal in one write where it fits.
#include <cstdio>
#include <cstring>

#include "platform/posix/terminal_screen.h"

namespace con32::posix {
namespace {

char Pending[4096];
size_t PendingLength;

uint16_t Shown = platform::DefaultAttribute;  // the colours the terminal writes with now
bool ShownKnown = true;                       // false: Shown is a guess, sent again before use
bool NewlineReturns;

// The cursor to the next row's start, in as few bytes as the terminal's settings allow.
void EmitNewRow() {
    if (NewlineReturns) Emit("\n", 1);
    else Emit("\r\n", 2);
}

class OnTerminal final : public Drawing {
public:
    void Glyph(uint8_t c, uint16_t attribute) override {
        EmitColours(attribute);
        EmitGlyph(c);
    }
    void NewRow(uint16_t attribute) override {
        EmitColours(attribute);
        EmitNewRow();
    }
    // Before a line feed, which returns to the row's start itself, a CR would only be sent
    // twice over (CR CR LF where the terminal adds its own).
    void Return(bool lineFeedFollows) override {
        if (!lineFeedFollows) Emit("\r", 1);
    }
    void Back() override { Emit("\b", 1); }
    void Bell() override { Emit("\a", 1); }
};

OnTerminal Terminal;

}  // namespace

int DrawFd() { return ScreenFd() >= 0 ? ScreenFd() : TerminalFd(); }

void Send() {
    int error;
    if (PendingLength > 0) WriteAll(DrawFd(), Pending, PendingLength, &error);
    PendingLength = 0;
}

void Emit(const char* bytes, size_t n) {
    if (PendingLength + n > sizeof Pending) Send();
    std::memcpy(Pending + PendingLength, bytes, n);
    PendingLength += n;
}

void EmitCursor(int column, int row) {
    char b[24];
    int n = std::snprintf(b, sizeof b, "\033[%d;%dH", row + 1, column + 1);
    Emit(b, static_cast<size_t>(n));
}

void EmitColours(uint16_t attribute) {
    if (ShownKnown && (attribute & 0xFF) == Shown) return;
    char b[16];
    Emit(b, PutColours(attribute, b));
    Shown = attribute & 0xFF;
    ShownKnown = true;
    if (Shown != platform::DefaultAttribute) NoteScreenChanged();
}

void EmitGlyph(uint8_t c) {
    char b[4];
    Emit(b, PutUtf8(c == 0 ? ' ' : UnicodeOf437(c), b));
}

uint16_t ShownColours() { return Shown; }

void SetShownColours(uint16_t colours, bool known) {
    Shown = colours;
    ShownKnown = known;
}

void SetNewlineReturns(bool returns) { NewlineReturns = returns; }

Drawing& TerminalDrawing() { return Terminal; }

size_t PutColours(uint16_t attribute, char* out) {
    if ((attribute & 0xFF) == platform::DefaultAttribute) {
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

}  // namespace con32::posix
