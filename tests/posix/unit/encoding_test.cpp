// Code page 437 (the console's), code page 1252 (the command line's) and UTF-8 (the terminal's).
#include <gtest/gtest.h>

#include <cstdlib>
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
    EXPECT_EQ(posix::CodePage437Of('\t'), '\t');   // typed control characters stay themselves
    EXPECT_EQ(posix::CodePage437Of(0x20AC), '?');  // no euro sign in the page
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
    const uint32_t points[] = {0x41,  0x7F,   0x80,   0xE9,    0x7FF,
                               0x800, 0x2588, 0xFFFF, 0x10000, 0x10FFFF};
    for (uint32_t p : points) {
        std::string s = Utf8(p);
        size_t length = 0;
        EXPECT_EQ(
            posix::TakeUtf8(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &length),
            p);
        EXPECT_EQ(length, s.size());
    }
    EXPECT_EQ(Utf8(0xE9), "\xc3\xa9");
    EXPECT_EQ(Utf8(0x2588), "\xe2\x96\x88");
}

TEST(Encoding, Utf8ThatIsNotValidStandsForItsFirstByte) {
    const std::string invalid[] = {"\xc0\x80", "\xed\xa0\x80", "\xf5\x80\x80\x80", "\x80", "\xc3x"};
    for (const std::string& s : invalid) {
        size_t length = 0;
        uint32_t p =
            posix::TakeUtf8(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &length);
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(p, static_cast<unsigned char>(s[0]));
    }
    size_t length = 9;
    posix::TakeUtf8(reinterpret_cast<const unsigned char*>("\xe2\x96"), 2, &length);
    EXPECT_EQ(length, 0u);  // cut short: more may come
}

TEST(Screen, ColoursOfTheSixteenWindowsColours) {
    struct Case {
        uint16_t attribute;
        const char* sequence;
    };
    const Case cases[] = {
        {0x07, "\033[0m"},        // light grey on black: the terminal's own colours
        {0x0107, "\033[0m"},      // the bits above the colours play no part
        {0x1E, "\033[0;93;44m"},  // yellow (red, green, intensity) on blue
        {0x0F, "\033[0;97;40m"},  {0x08, "\033[0;90;40m"}, {0x70, "\033[0;30;47m"},
        {0x80, "\033[0;30;100m"}, {0x00, "\033[0;30;40m"}, {0x01, "\033[0;34;40m"},
        {0x04, "\033[0;31;40m"},  {0x4C, "\033[0;91;41m"}, {0xF9, "\033[0;94;107m"},
    };
    for (const Case& c : cases) {
        char out[16];
        EXPECT_EQ(std::string(out, posix::PutColours(c.attribute, out)), c.sequence) << c.attribute;
    }
}

// The terminal's bytes are read in the locale's charset: UTF-8; in the C and POSIX locales, which
// name none, UTF-8 where the bytes are UTF-8 and else no character (Alt as the eighth bit); a
// locale the system lacks by what its name says.
TEST(TerminalCharacters, ReadsUtf8OrNothingWhereTheLocaleNamesNoOtherCharset) {
    struct Case {
        const char* locale;
        posix::CharacterReader reader;
    };
    const Case cases[] = {
        {"C.UTF-8", posix::TakeUtf8},     {"C", posix::TakeUtf8OrNone},
        {"POSIX", posix::TakeUtf8OrNone}, {"xx_XX.UTF-8", posix::TakeUtf8},
        {"xx_XX.utf8", posix::TakeUtf8},  {"xx_XX.ISO-8859-1", posix::TakeUtf8OrNone},
    };
    for (const Case& c : cases) EXPECT_EQ(posix::ReaderForLocale(c.locale), c.reader) << c.locale;

    const std::string eAcute = "\xc3\xa9";
    size_t length = 9;
    const auto* bytes = reinterpret_cast<const unsigned char*>(eAcute.data());
    EXPECT_EQ(posix::TakeUtf8OrNone(bytes, 2, &length), 0xE9u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(posix::TakeUtf8OrNone(bytes, 1, &length), 0u);  // the rest may come
    EXPECT_EQ(length, 0u);
    const unsigned char meta[] = {0xE1, 'b'};
    EXPECT_EQ(posix::TakeUtf8OrNone(meta, 2, &length), posix::NoCharacter);
    EXPECT_EQ(length, 1u);
}

// Other charsets are read by the C library, in the locale that names them: single-byte (ISO
// 8859-1) and multi-byte (EUC-JP), made for the test from the system's locale sources.
TEST(TerminalCharacters, ReadsOtherCharsetsAsTheirLocaleSays) {
    char folder[] = "/tmp/con32-locales-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string make = std::string("localedef -i fr_FR -f ISO-8859-1 ") + folder +
                       "/fr_FR.ISO-8859-1 >/dev/null 2>&1 && localedef -i ja_JP -f EUC-JP " +
                       folder + "/ja_JP.EUC-JP >/dev/null 2>&1";
    bool made = std::system(make.c_str()) == 0;
    const char* before = std::getenv("LOCPATH");
    std::string saved = before ? before : "";
    setenv("LOCPATH", folder, 1);
    posix::CharacterReader latin1 = made ? posix::ReaderForLocale("fr_FR.ISO-8859-1") : nullptr;
    size_t length = 0;
    const unsigned char eAcute = 0xE9;
    uint32_t latin1E = latin1 ? latin1(&eAcute, 1, &length) : 0;
    size_t latin1Length = length;
    posix::CharacterReader eucJp = made ? posix::ReaderForLocale("ja_JP.EUC-JP") : nullptr;
    const unsigned char hiragana[] = {0xA4, 0xA2};  // U+3042
    uint32_t whole = 0, stray = 0;
    size_t wholeLength = 0, cutLength = 9, strayLength = 0;
    if (eucJp) {
        whole = eucJp(hiragana, 2, &wholeLength);
        eucJp(hiragana, 1, &cutLength);  // only its length says it is cut
        const unsigned char bad[] = {0xA4, 'x'};
        stray = eucJp(bad, 2, &strayLength);
    }
    if (before) setenv("LOCPATH", saved.c_str(), 1);
    else unsetenv("LOCPATH");
    std::system((std::string("rm -rf ") + folder).c_str());
    if (!made) GTEST_SKIP() << "localedef or the locale sources (Debian's locales) are missing";

    ASSERT_NE(latin1, nullptr);
    EXPECT_NE(latin1, posix::TakeUtf8);
    EXPECT_NE(latin1, posix::TakeUtf8OrNone);
    EXPECT_EQ(latin1E, 0xE9u);
    EXPECT_EQ(latin1Length, 1u);
    ASSERT_NE(eucJp, nullptr);
    EXPECT_EQ(whole, 0x3042u);
    EXPECT_EQ(wholeLength, 2u);
    EXPECT_EQ(cutLength, 0u);
    EXPECT_EQ(stray, posix::NoCharacter);
    EXPECT_EQ(strayLength, 1u);
}

}  // namespace
