// Code page 437 (the console's), code page 1252 (the command line's) and UTF-8 (the terminal's).
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/posix.h"

namespace {

using namespace con32;

std::string Utf8(uint32_t codePoint) {
    char b[4];
    return std::string(b, posix::PutUtf8(codePoint, b));
}

TEST(Encoding, CodePage437GoesToUnicodeAndBackForEveryCharacter) {
    for (int c = 0x80; c < 0x100; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(posix::CodePage437Of(posix::UnicodeOf437(static_cast<uint8_t>(c))), c);
    }
    EXPECT_EQ(posix::UnicodeOf437(0x01), 0x263Au);  // the console's glyphs of control characters
    EXPECT_EQ(posix::UnicodeOf437(0x7F), 0x2302u);
    EXPECT_EQ(posix::UnicodeOf437(0xDB), 0x2588u);
    EXPECT_EQ(posix::CodePage437Of('\t'), '\t');    // typed control characters stay themselves
    EXPECT_EQ(posix::CodePage437Of(0x20AC), '?');   // no euro sign in the page
}

TEST(Encoding, CodePage1252DiffersFromLatin1InItsThirtyTwoBytes) {
    EXPECT_EQ(posix::UnicodeOf1252(0x80), 0x20ACu);
    EXPECT_EQ(posix::UnicodeOf1252(0x81), 0x81u);
    EXPECT_EQ(posix::UnicodeOf1252(0xFC), 0xFCu);
    EXPECT_EQ(posix::CodePage1252Of(0xFC), 0xFC);
    EXPECT_EQ(posix::CodePage1252Of(0x2122), 0x99);
    EXPECT_EQ(posix::CodePage1252Of(0x263A), '?');
}

TEST(Encoding, Utf8BothWays) {
    const uint32_t points[] = {0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x2588, 0xFFFF, 0x10000, 0x10FFFF};
    for (uint32_t p : points) {
        std::string s = Utf8(p);
        size_t length = 0;
        EXPECT_EQ(posix::TakeUtf8(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &length), p);
        EXPECT_EQ(length, s.size());
    }
    EXPECT_EQ(Utf8(0xE9), "\xc3\xa9");
    EXPECT_EQ(Utf8(0x2588), "\xe2\x96\x88");
}

TEST(Encoding, Utf8ThatIsNotValidStandsForItsFirstByte) {
    const std::string invalid[] = {"\xc0\x80", "\xed\xa0\x80", "\xf5\x80\x80\x80", "\x80", "\xc3x"};
    for (const std::string& s : invalid) {
        size_t length = 0;
        uint32_t p = posix::TakeUtf8(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &length);
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(p, static_cast<unsigned char>(s[0]));
    }
    size_t length = 9;
    posix::TakeUtf8(reinterpret_cast<const unsigned char*>("\xe2\x96"), 2, &length);
    EXPECT_EQ(length, 0u);  // cut short: more may come
}

TEST(Screen, ColoursOfTheSixteenWindowsColours) {
    struct Case { uint16_t attribute; const char* sequence; };
    const Case cases[] = {
        {0x07, "\033[0m"},           // light grey on black: the terminal's own colours
        {0x0107, "\033[0m"},         // the bits above the colours play no part
        {0x1E, "\033[0;93;44m"},     // yellow (red, green, intensity) on blue
        {0x0F, "\033[0;97;40m"},
        {0x08, "\033[0;90;40m"},
        {0x70, "\033[0;30;47m"},
        {0x80, "\033[0;30;100m"},
        {0x00, "\033[0;30;40m"},
        {0x01, "\033[0;34;40m"},
        {0x04, "\033[0;31;40m"},
        {0x4C, "\033[0;91;41m"},
        {0xF9, "\033[0;94;107m"},
    };
    for (const Case& c : cases) {
        char out[16];
        EXPECT_EQ(std::string(out, posix::PutColours(c.attribute, out)), c.sequence) << c.attribute;
    }
}

}  // namespace
