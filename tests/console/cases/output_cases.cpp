// The output core on the real console.
#include "con32.h"
#include "harness.h"

// Text, characters and line breaks are written in turn, then rows and cursor are read back; an
// empty text must move nothing.
CONSOLE_TEST(TextCharAndLineBreakReachTheScreen) {
    harness::ResetScreen();
    PutText("con32 ");
    PutChar('A');
    PutText("");
    PutNewLine();
    PutText("second line");
    CHECK_TEXT(harness::ScreenRow(0), "con32 A");
    CHECK_TEXT(harness::ScreenRow(1), "second line");
    COORD c = harness::CursorAt();
    CHECK_EQ(c.X, 11);
    CHECK_EQ(c.Y, 1);
}

CONSOLE_TEST(TextStopsAtTheTerminator) {
    harness::ResetScreen();
    // The bytes behind the first zero must not reach the screen.
    const char text[] = {'a', 'b', 0, 'c', 'd', 0};
    PutText(text);
    CHECK_TEXT(harness::ScreenRow(0), "ab");
    CHECK_EQ(harness::CursorAt().X, 2);
}
