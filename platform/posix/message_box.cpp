// Message boxes drawn over the terminal's screen: the caption in the frame, the text, and the
// buttons of the style, answered by their first letters, by Enter or Space on the chosen one
// (Tab and the arrow keys choose), and by Esc where the box has Cancel or OK alone. The box
// answers with MessageBoxA's codes and leaves the screen as it found it. Without a terminal it
// fails as MessageBoxA fails without a desktop: 0.
#include <cerrno>
#include <cstring>

#include "platform/posix/posix.h"

namespace posix {
namespace {

constexpr uint32_t IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6,
                   IdNo = 7;
constexpr uint16_t BoxColours = 0x70, ChosenColours = 0x1F;
constexpr int MostTextLines = 20, MostWidth = 70;

struct Button { const char* label; uint32_t answer; };

// The buttons of the styles 0 to 5 (MB_OK to MB_RETRYCANCEL); at most three each.
const Button StyleButtons[6][3] = {
    {{"OK", IdOk}},
    {{"OK", IdOk}, {"Cancel", IdCancel}},
    {{"Abort", IdAbort}, {"Retry", IdRetry}, {"Ignore", IdIgnore}},
    {{"Yes", IdYes}, {"No", IdNo}, {"Cancel", IdCancel}},
    {{"Yes", IdYes}, {"No", IdNo}},
    {{"Retry", IdRetry}, {"Cancel", IdCancel}},
};

struct Line { const char* start; int length; };

// The text in lines of at most width characters, broken at blanks where a line has one.
int BreakLines(const char* text, int width, Line* lines, int most) {
    int count = 0;
    const char* p = text;
    while (*p && count < most) {
        const char* end = p;
        while (*end && *end != '\n' && end - p < width) ++end;
        const char* next = end;
        if (*end && *end != '\n') {  // too long: break at the last blank, if any
            const char* blank = end;
            while (blank > p && *blank != ' ') --blank;
            if (blank > p) end = next = blank;
        }
        int length = static_cast<int>(end - p);
        if (length > 0 && p[length - 1] == '\r') --length;
        lines[count++] = Line{p, length};
        p = next;
        if (*p == '\n' || *p == ' ') ++p;
    }
    return count;
}

// Texts of the box (code page 1252) in the console's code page for drawing.
void ToConsolePage(const char* text, int n, char* out) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(CodePage437Of(UnicodeOf1252(static_cast<uint8_t>(text[i]))));
}

class Box {
public:
    Box(const char* text, const char* caption, const Button* buttons, int buttonCount, int columns,
        int rows)
        : caption_(caption), buttons_(buttons), buttonCount_(buttonCount) {
        int room = columns - 4 < MostWidth ? columns - 4 : MostWidth;
        if (room < 1) room = 1;
        lineCount_ = BreakLines(text, room, lines_, rows - 4 < MostTextLines ? rows - 4 : MostTextLines);
        inner_ = ButtonsWidth();
        int captionWidth = static_cast<int>(std::strlen(caption)) + 4;
        if (captionWidth > inner_) inner_ = captionWidth;
        for (int i = 0; i < lineCount_; ++i)
            if (lines_[i].length > inner_) inner_ = lines_[i].length;
        if (inner_ > room) inner_ = room;
        width_ = inner_ + 4;
        height_ = lineCount_ + 4;
        left_ = (columns - width_) / 2;
        top_ = (rows - height_) / 2;
        if (top_ < 0) top_ = 0;
    }

    void Draw(int chosen) {
        char row[512];
        int span = width_ < static_cast<int>(sizeof row) ? width_ : static_cast<int>(sizeof row);
        // The frame's top with the caption in it: ┌─ Caption ───┐
        std::memset(row, static_cast<char>(0xC4), span);
        row[0] = static_cast<char>(0xDA);
        row[span - 1] = static_cast<char>(0xBF);
        int captionLength = static_cast<int>(std::strlen(caption_));
        if (captionLength > span - 6) captionLength = span - 6 > 0 ? span - 6 : 0;
        if (captionLength > 0) {
            row[2] = ' ';
            ToConsolePage(caption_, captionLength, row + 3);
            row[3 + captionLength] = ' ';
        }
        DrawOver(left_, top_, row, span, BoxColours);
        for (int i = 0; i <= lineCount_ + 1; ++i) {
            std::memset(row, ' ', span);
            row[0] = row[span - 1] = static_cast<char>(0xB3);
            if (i < lineCount_) ToConsolePage(lines_[i].start, lines_[i].length, row + 2);
            DrawOver(left_, top_ + 1 + i, row, span, BoxColours);
        }
        std::memset(row, static_cast<char>(0xC4), span);
        row[0] = static_cast<char>(0xC0);
        row[span - 1] = static_cast<char>(0xD9);
        DrawOver(left_, top_ + height_ - 1, row, span, BoxColours);
        // The buttons, centred on the row above the frame's bottom: [ Yes ]  [ No ]
        int x = left_ + (width_ - ButtonsWidth()) / 2;
        for (int b = 0; b < buttonCount_; ++b) {
            int n = 0;
            row[n++] = '[';
            row[n++] = ' ';
            for (const char* l = buttons_[b].label; *l; ++l) row[n++] = *l;
            row[n++] = ' ';
            row[n++] = ']';
            DrawOver(x, top_ + height_ - 2, row, n, b == chosen ? ChosenColours : BoxColours);
            x += n + 2;
        }
        FinishDrawing();
    }

    void Remove() {
        DrawModel(left_, top_, width_, height_);
        FinishDrawing();
    }

private:
    int ButtonsWidth() const {
        int w = 0;
        for (int b = 0; b < buttonCount_; ++b) w += static_cast<int>(std::strlen(buttons_[b].label)) + 4 + (b ? 2 : 0);
        return w;
    }

    const char* caption_;
    const Button* buttons_;
    int buttonCount_;
    Line lines_[MostTextLines];
    int lineCount_, inner_, width_, height_, left_, top_;
};

}  // namespace
}  // namespace posix

namespace platform {

uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    using namespace posix;
    int columns, rows;
    if (TerminalFd() < 0 || !ScreenSize(&columns, &rows)) {
        SetErrorFromErrno(ENXIO);  // no terminal to show the box on
        return 0;
    }
    uint32_t kind = style & 0xF;
    if (kind > 5) {
        SetError(ErrorInvalidParameter);
        return 0;
    }
    const Button* buttons = StyleButtons[kind];
    int count = 0;
    while (count < 3 && buttons[count].label != nullptr) ++count;
    int chosen = static_cast<int>(style >> 8 & 0xF);  // MB_DEFBUTTON2, MB_DEFBUTTON3
    if (chosen >= count) chosen = 0;
    // Esc answers Cancel, or OK in a box with OK alone; elsewhere it does nothing.
    uint32_t escape = 0;
    for (int b = 0; b < count; ++b)
        if (buttons[b].answer == IdCancel) escape = IdCancel;
    if (kind == 0) escape = IdOk;

    Box box(text ? text : "", caption ? caption : "", buttons, count, columns, rows);
    uint32_t answer = 0;
    while (answer == 0) {
        box.Draw(chosen);
        Key key;
        if (!WaitNewKey(&key)) break;  // the terminal has gone
        bool backwards = key.controlKeyState & 0x10;
        switch (key.virtualKey) {
        case 0x0D: case 0x20: answer = buttons[chosen].answer; break;
        case 0x1B: answer = escape; break;
        case 0x25: chosen = (chosen + count - 1) % count; break;
        case 0x27: chosen = (chosen + 1) % count; break;
        case 0x09: chosen = (chosen + (backwards ? count - 1 : 1)) % count; break;
        default:
            for (int b = 0; b < count; ++b)
                if (key.virtualKey == static_cast<uint8_t>(buttons[b].label[0])) answer = buttons[b].answer;
        }
    }
    box.Remove();
    if (answer == 0) SetErrorFromErrno(EIO);
    return answer;
}

}  // namespace platform
