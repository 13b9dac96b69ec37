// Number output: every number is one write of the number alone.
#include <functional>

#include "fixture.h"

using NumbersTest = SimTest;

TEST_F(NumbersTest, EachCallWritesExactlyItsNumberInOneWrite) {
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    // Signed output has a sign even for 0. The value 65516 is 0xFFEC, the 16-bit pattern of -20,
    // and must come out as +65516, so nothing is narrowed to 16 bits. Hexadecimal sizes other than
    // 1, 2 and 4, a negative one included, fall back to the full eight digits, and a binary size
    // of 0 gives all 32 bits.
    const Case cases[] = {
        {[] { PutUnsigned(0); }, "0"},
        {[] { PutUnsigned(1000); }, "1000"},
        {[] { PutUnsigned(65516); }, "65516"},
        {[] { PutUnsigned(4294967295u); }, "4294967295"},
        {[] { PutSigned(0); }, "+0"},
        {[] { PutSigned(5); }, "+5"},
        {[] { PutSigned(-20); }, "-20"},
        {[] { PutSigned(2147483647); }, "+2147483647"},
        {[] { PutSigned(INT32_MIN); }, "-2147483648"},
        {[] { PutSigned(static_cast<int32_t>(0xFFFFFFFF)); }, "-1"},
        {[] { PutSigned(65516); }, "+65516"},
        {[] { PutHex(0xFFEC); }, "0000FFEC"},
        {[] { PutHexSized(0x1234ABCD, 1); }, "CD"},
        {[] { PutHexSized(0x1234ABCD, 2); }, "ABCD"},
        {[] { PutHexSized(0x1234ABCD, 4); }, "1234ABCD"},
        {[] { PutHexSized(0x1F, 0); }, "0000001F"},
        {[] { PutHexSized(0x1F, 3); }, "0000001F"},
        {[] { PutHexSized(0x1F, 8); }, "0000001F"},
        {[] { PutHexSized(0x1F, -1); }, "0000001F"},
        {[] { PutHexSized(0, 2); }, "0000"},
        {[] { PutBinarySized(0xA5, 1); }, "1010 0101"},
        {[] { PutBinarySized(0x12345678, 1); }, "0111 1000"},
        {[] { PutBinarySized(0x12345678, 2); }, "0101 0110 0111 1000"},
        {[] { PutBinary(0x80000001); }, "1000 0000 0000 0000 0000 0000 0000 0001"},
        {[] { PutBinarySized(5, 0); }, "0000 0000 0000 0000 0000 0000 0000 0101"},
        {[] { PutHexByte(0x0A); }, "0A"},
        {[] { PutHexByte(0xC4); }, "C4"},
    };
    for (const Case& c : cases) {
        StartFreshProcess();
        c.call();
        // The list has one element, so a number split into two writes fails even if the joined
        // text is right.
        EXPECT_EQ(sim::Writes(), Lines{c.text}) << "expected " << c.text;
    }
}

TEST_F(NumbersTest, NumbersFollowEachOtherWithNothingBetween) {
    PutHex(1);
    PutHex(2);
    PutSigned(-7);
    PutUnsigned(12);
    // Hexadecimal numbers keep their eight digits, and -7 and 12 run together as -712, so callers
    // have to write their own separators.
    EXPECT_EQ(sim::Output(), "0000000100000002-712");
}

TEST_F(NumbersTest, HexDigitCharMapsDigitsAndUsesTheLowFourBitsAbove15) {
    EXPECT_EQ(HexDigitChar(0), '0');
    EXPECT_EQ(HexDigitChar(9), '9');
    EXPECT_EQ(HexDigitChar(11), 'B');
    EXPECT_EQ(HexDigitChar(15), 'F');
    // 0x1B has the low four bits 1011, which is 11 and gives B; 0xF0 has 0000 there.
    EXPECT_EQ(HexDigitChar(0x1B), 'B');
    EXPECT_EQ(HexDigitChar(0xF0), '0');
}

TEST_F(NumbersTest, FirstNumberObtainsTheHandles) {
    PutHexByte(0x41);
    PutBinary(3);
    // One call for input and one for output; the second number reuses them.
    EXPECT_EQ(sim::CallCount("GetStdHandle"), 2);
}
