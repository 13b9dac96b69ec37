// Message boxes drawn over the terminal's screen: the caption in the frame, the text, and the
// buttons of the style, answered by their first letters, by Enter or Space on the chosen one
// (Tab and the arrow keys choose), and by Esc where OK is the only button. The box answers with
// MessageBoxA's codes and leaves the screen as it found it (it shows on the terminal's
// alternate screen). Without a terminal it fails as MessageBoxA fails without a desktop: 0.
#include <cerrno>
#include <cstring>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

constexpr uint16_t BoxColours = 0x70, ChosenColours = 0x1F;
constexpr int MostTextLines = 20, MostWidth = 70;
constexpr uint16_t VkEscape = 0x1B, VkSpace = 0x20, VkLeft = 0x25, VkRight = 0x27;

struct Button {
    const char* label;
    uint32_t answer;
};
const Button OkButtons[] = {{"OK", platform::IdOk}};
const Button YesNoButtons[] = {{"Yes", platform::IdYes}, {"No", platform::IdNo}};

struct Line {
    const char* start;
    int length;
};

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
        lineCount_ =
            BreakLines(text, room, lines_, rows - 4 < MostTextLines ? rows - 4 : MostTextLines);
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

    void Show() { EnterAlternateScreen(); }

    void Remove() {
        if (!LeaveAlternateScreen()) DrawModel(left_, top_, width_, height_);
        FinishDrawing();
    }

private:
    int ButtonsWidth() const {
        int w = 0;
        for (int b = 0; b < buttonCount_; ++b)
            w += static_cast<int>(std::strlen(buttons_[b].label)) + 4 + (b ? 2 : 0);
        return w;
    }

    const char* caption_;
    const Button* buttons_;
    int buttonCount_;
    Line lines_[MostTextLines];
    int lineCount_, inner_, width_, height_, left_, top_;
};

}  // namespace
}  // namespace con32::posix

namespace con32::platform {

uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    int columns, rows;
    if (posix::TerminalFd() < 0 || !posix::ScreenSize(&columns, &rows)) {
        posix::SetErrorFromErrno(ENXIO);  // no terminal to show the box on
        return 0;
    }
    bool yesNo = (style & 0xF) == MbYesNo;
    if (!yesNo && (style & 0xF) != MbOk) {
        posix::SetError(ErrorInvalidParameter);
        return 0;
    }
    const posix::Button* buttons = yesNo ? posix::YesNoButtons : posix::OkButtons;
    int count = yesNo ? 2 : 1, chosen = 0;

    posix::Box box(text ? text : "", caption ? caption : "", buttons, count, columns, rows);
    box.Show();
    uint32_t answer = 0;
    while (answer == 0) {
        box.Draw(chosen);
        posix::Key key;
        if (!posix::WaitNewKey(&key)) break;  // no key can come
        bool backwards = key.controlKeyState & ShiftPressed;
        switch (key.virtualKey) {
        case VkReturn:
        case posix::VkSpace: answer = buttons[chosen].answer; break;
        case posix::VkEscape:
            if (!yesNo) answer = IdOk;
            break;  // a question needs its answer
        case posix::VkLeft: chosen = (chosen + count - 1) % count; break;
        case posix::VkRight: chosen = (chosen + 1) % count; break;
        case VkTab: chosen = (chosen + (backwards ? count - 1 : 1)) % count; break;
        default:
            for (int b = 0; b < count; ++b)
                if (key.virtualKey == static_cast<uint8_t>(buttons[b].label[0]))
                    answer = buttons[b].answer;
        }
    }
    box.Remove();
    if (answer == 0) posix::SetErrorFromErrno(EIO);
    return answer;
}

}  // namespace con32::platform
