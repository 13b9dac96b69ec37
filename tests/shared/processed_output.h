// Processed output as a Windows console shows it, in one table that the model of the console
// (platform/model/cells.h) is held to where each port keeps it: the simulator's screen
// (tests/host/screen_test.cpp) and the POSIX port's cells (tests/posix/unit/cells_test.cpp). A
// new case is a row here; both builds run it.
//
// Each case writes its pieces in order, each in its attribute and as one write, onto a blank
// screen of its size with the cursor at the top left, and says what the rows then show.
#ifndef CON32_TEST_PROCESSED_OUTPUT_H
#define CON32_TEST_PROCESSED_OUTPUT_H

#include <cstdint>
#include <string>

namespace processed_output {

// The colours of a cell as one letter: '.' the starting attribute (light grey on black), the
// others those the cases write in; '?' any other.
struct Colour {
    char letter;
    uint16_t attribute;
};
inline const Colour Colours[] = {
    {'.', 0x07}, {'Y', 0x1E}, {'R', 0x4F}, {'G', 0x2F}, {'B', 0x70},
};

inline char LetterOf(uint16_t attribute) {
    for (const Colour& c : Colours)
        if (c.attribute == attribute) return c.letter;
    return '?';
}

inline uint16_t AttributeOf(char letter) {
    for (const Colour& c : Colours)
        if (c.letter == letter) return c.attribute;
    return 0xFFFF;
}

struct Piece {
    char colour;
    const char* text;
};

constexpr int MostPieces = 3, MostRows = 4;

struct Case {
    const char* name;
    int columns, rows;
    Piece pieces[MostPieces];  // up to the first without text
    // Each row's text without its trailing blanks, and each cell's colour letter without the
    // trailing '.'s; rows left out are blank in the starting attribute.
    const char* text[MostRows];
    const char* colours[MostRows];
    int cursorColumn, cursorRow;
};

// Laid out by hand: a case reads as its name and size, what is written, and what shows.
// clang-format off
inline const Case Cases[] = {
    {"a line break starts the next row, with or without a CR before it", 10, 4,
     {{'.', "ab\r\ncd\nef"}},
     {"ab", "cd", "ef"}, {}, 2, 2},
    {"a CR returns to the row's start, and text after it goes over the row", 10, 2,
     {{'.', "abcd\rxy"}},
     {"xycd"}, {}, 2, 0},
    {"a tab goes on to the next multiple of 8 in blanks of the text's colours", 20, 2,
     {{'Y', "tab\tx"}},
     {"tab     x"}, {"YYYYYYYYY"}, 9, 0},
    {"a backspace moves back over a character without erasing it, not past the row's start",
     10, 2,
     {{'.', "\bab\b\bc"}},
     {"cb"}, {}, 1, 0},
    {"a bell shows nothing", 10, 2,
     {{'.', "a\ab"}},
     {"ab"}, {}, 2, 0},
    {"a row just full ends at once, so a line break after it leaves an empty row", 10, 4,
     {{'R', "0123456789"}, {'.', "\r\nx"}},
     {"0123456789", "", "x"}, {"RRRRRRRRRR"}, 1, 2},
    {"at the bottom the rows move up, the new row in the current colours", 10, 3,
     {{'.', "1\r\n2\r\n"}, {'Y', "3\r\n"}},
     {"2", "3"}, {"", "Y", "YYYYYYYYYY"}, 0, 2},
    {"colours are carried into the row that a long text wraps onto", 10, 3,
     {{'G', "green text wraps"}},
     {"green text", " wraps"}, {"GGGGGGGGGG", "GGGGGG"}, 6, 1},
    {"a text that wraps at the bottom moves the rows up and goes on in its colours", 10, 2,
     {{'.', "first\r\n"}, {'G', "0123456789ab"}},
     {"0123456789", "ab"}, {"GGGGGGGGGG", "GGGGGGGGGG"}, 2, 1},
};
// clang-format on

// What a screen shows, written as Expected writes a case: one line a row ("text|colours"), then
// the cursor. charAt(column, row) and attributeAt(column, row) read the model's cells.
template <typename CharAt, typename AttributeAt>
std::string Shown(int columns, int rows, CharAt charAt, AttributeAt attributeAt, int cursorColumn,
                  int cursorRow) {
    std::string shown;
    for (int y = 0; y < rows; ++y) {
        std::string text, colours;
        for (int x = 0; x < columns; ++x) {
            text += static_cast<char>(charAt(x, y));
            colours += LetterOf(attributeAt(x, y));
        }
        text.erase(text.find_last_not_of(' ') + 1);
        colours.erase(colours.find_last_not_of('.') + 1);
        shown += text + "|" + colours + "\n";
    }
    return shown + "cursor " + std::to_string(cursorColumn) + "," + std::to_string(cursorRow);
}

inline std::string Expected(const Case& c) {
    std::string expected;
    for (int y = 0; y < c.rows; ++y) {
        const char* text = y < MostRows && c.text[y] ? c.text[y] : "";
        const char* colours = y < MostRows && c.colours[y] ? c.colours[y] : "";
        expected += std::string(text) + "|" + colours + "\n";
    }
    return expected + "cursor " + std::to_string(c.cursorColumn) + "," +
           std::to_string(c.cursorRow);
}

}  // namespace processed_output

#endif
