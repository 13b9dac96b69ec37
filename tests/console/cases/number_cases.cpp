// Number output on the real console.
#include <cstdint>

#include "con32.h"
#include "harness.h"

// The number routines add no blanks or line breaks, so the case writes its own separators and
// compares whole rows; the last two PutHex calls run together into sixteen digits.
CONSOLE_TEST(NumbersReachTheScreenBare) {
    harness::ResetScreen();
    PutUnsigned(4294967295u);
    PutChar(' ');
    PutSigned(INT32_MIN);
    PutChar(' ');
    PutSigned(0);
    PutChar(' ');
    PutHex(0xFFEC);
    PutChar(' ');
    // A size keeps the low bytes: 1 leaves CD of 1234ABCD, and 2 leaves ABCD.
    PutHexSized(0x1234ABCD, 1);
    PutChar(' ');
    PutHexSized(0x1234ABCD, 2);
    PutChar(' ');
    // A size of -1 gives the full eight digits.
    PutHexSized(0x1F, -1);
    PutChar(' ');
    PutHexByte(0xC4);
    PutNewLine();
    PutBinary(0x80000001);
    PutChar('|');
    PutBinarySized(0xA5, 1);
    PutNewLine();
    PutHex(1);
    PutHex(2);
    CHECK_TEXT(harness::ScreenRow(0), "4294967295 -2147483648 +0 0000FFEC CD ABCD 0000001F C4");
    CHECK_TEXT(harness::ScreenRow(1), "1000 0000 0000 0000 0000 0000 0000 0001|1010 0101");
    CHECK_TEXT(harness::ScreenRow(2), "0000000100000002");
    COORD c = harness::CursorAt();
    CHECK_EQ(c.X, 16);
    CHECK_EQ(c.Y, 2);
}
