// Screen control on the real console, read back cell by cell.
#include "con32.h"
#include "harness.h"

namespace {
// True when every cell of the first `columns` columns carries attr.
bool AllCellsCarry(WORD attr, int columns, int rows) {
    std::vector<WORD> row(columns);
    for (int y = 0; y < rows; ++y) {
        DWORD n = 0;
        ReadConsoleOutputAttribute(harness::Out(), row.data(), columns,
                                   COORD{0, static_cast<SHORT>(y)}, &n);
        // A short read counts as a mismatch, because the cells not read would be judged by what
        // the row buffer held before.
        if (n != static_cast<DWORD>(columns)) return false;
        for (WORD a : row)
            if (a != attr) return false;
    }
    return true;
}
}  // namespace

CONSOLE_TEST(ClearAfterSetTextAttrPaintsEveryCellAndHomesTheCursor) {
    harness::ResetScreen();
    // The text fills rows 0 and 1 and moves the cursor off the origin, so the checks below cannot
    // pass merely on what ResetScreen left.
    PutText("some text\r\nmore text");
    SetTextAttr(0x1E);
    ClearConsole();
    COORD size = harness::BufferSize();
    CHECK(AllCellsCarry(0x1E, size.X, size.Y));
    CHECK_TEXT(harness::ScreenRow(0), "");
    CHECK_TEXT(harness::ScreenRow(1), "");
    CHECK_EQ(harness::CursorAt().X, 0);
    CHECK_EQ(harness::CursorAt().Y, 0);
    CHECK_EQ(GetTextAttr(), 0x1E);
    SetTextAttr(0x07);
    harness::ResetScreen();
}

CONSOLE_TEST(BufferSizeFollowsTheBufferAndAWideClearStopsAt512Columns) {
    COORD original = harness::BufferSize();
    COORD wide{600, original.Y};
    CHECK(SetConsoleScreenBufferSize(harness::Out(), wide));
    BufferSize size = GetBufferSize();
    CHECK_EQ(size.columns, 600);
    CHECK_EQ(size.rows, original.Y);
    DWORD n;
    FillConsoleOutputCharacterA(harness::Out(), 'x', 600u * original.Y, COORD{0, 0}, &n);
    // 0x4F differs from both 0x07 and 0x1E, so a cell that still carries it was not reached by the
    // clear.
    FillConsoleOutputAttribute(harness::Out(), 0x4F, 600u * original.Y, COORD{0, 0}, &n);
    SetTextAttr(0x1E);
    ClearConsole();
    CHECK(AllCellsCarry(0x1E, 512, original.Y));
    // Columns count from 0: the 512 cleared ones are 0 to 511, and 512 is the first to keep its
    // old cell.
    CHECK_EQ(harness::AttrAt(512, 0), 0x4F);
    CHECK_EQ(harness::AttrAt(599, original.Y - 1), 0x4F);
    char c = 0;
    ReadConsoleOutputCharacterA(harness::Out(), &c, 1, COORD{512, 3}, &n);
    CHECK_EQ(c, 'x');
    ReadConsoleOutputCharacterA(harness::Out(), &c, 1, COORD{511, 3}, &n);
    CHECK_EQ(c, ' ');
    SetTextAttr(0x07);
    // The width is restored before ResetScreen, which sizes its fill by the buffer it finds.
    SetConsoleScreenBufferSize(harness::Out(), original);
    harness::ResetScreen();
}

CONSOLE_TEST(MoveCursorPlacesTheCursor) {
    harness::ResetScreen();
    // The row comes first here, while COORD starts with X: (5, 10) must give Y 5 and X 10.
    MoveCursor(5, 10);
    CHECK_EQ(harness::CursorAt().X, 10);
    CHECK_EQ(harness::CursorAt().Y, 5);
    PutText("here");
    CHECK_TEXT(harness::ScreenRow(5), "          here");
    harness::ResetScreen();
}
