// String routines: exact results and exactly the bytes each one may write.
#include <cstring>
#include <string>

#include "fixture.h"

namespace {
// Reduces a comparison result to -1, 0 or 1, so the cases fix only its direction: a result of 5
// passes just as 1 does.
int Sign(int v) { return (v > 0) - (v < 0); }

// Storage filled with a marker byte, then the text; tests look at the bytes past it too.
struct Storage {
    // The constructor does not check the length: a text may have at most 31 bytes, so that its
    // terminator fits.
    char bytes[32];
    explicit Storage(const std::string& text) {
        std::memset(bytes, '*', sizeof bytes);
        std::memcpy(bytes, text.c_str(), text.size() + 1);
    }
    // Takes an explicit count, so zeros inside the storage are kept as bytes and do not end the
    // string.
    std::string Raw(size_t count) const { return std::string(bytes, count); }
};
}  // namespace

TEST(TextTest, LenCountsBytesUpToTheFirstTerminator) {
    EXPECT_EQ(TextLen(""), 0u);
    EXPECT_EQ(TextLen("abc"), 3u);
    EXPECT_EQ(TextLen("\x01\xFF\t\r\n"), 5u);
    // The zero sits in the middle: the result must be 2, not the 4 bytes in front of the last
    // terminator.
    const char stopped[] = {'a', 'b', 0, 'c', 0};
    EXPECT_EQ(TextLen(stopped), 2u);
}

TEST(TextTest, CompareOrdersByUnsignedBytesAndLength) {
    struct Case {
        const char* first;
        const char* second;
        int sign;
    };
    // The pairs with bytes above 0x7F catch a comparison of signed characters: 0xE9 is 233
    // unsigned and sorts after 'z' (122), but as a signed char it is -23 and would sort before it.
    const Case cases[] = {
        {"abc", "abd", -1},  {"abd", "abc", 1}, {"abc", "abc", 0},           {"", "", 0},
        {"", "a", -1},       {"a", "", 1},      {"abc", "abcd", -1},         {"abcd", "abc", 1},
        {"ABC", "abc", -1},  {"\xE9", "z", 1},  {"z", "\xE9", -1},           {"\x80", "\x7F", 1},
        {"\xFF", "\xFE", 1}, {"a\x01", "a", 1}, {"\xE9\xE9", "\xE9\xE9", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(TextCompare(c.first, c.second)), c.sign)
            << "'" << c.first << "' against '" << c.second << "'";
}

TEST(TextTest, CopyWritesTheTextAndTerminatorAndNothingAfter) {
    for (const std::string source : {"", "abc", "a longer text, 23 bytes"}) {
        char target[32];
        std::memset(target, '*', sizeof target);
        TextCopy(source.c_str(), target);
        // Appends the zero as a character, so it counts. The two extra bytes are the terminator
        // and the first marker after it.
        EXPECT_EQ(std::string(target, source.size() + 2), source + '\0' + '*');
        EXPECT_EQ(target[31], '*');
    }
}

TEST(TextTest, CopyWithinOneStorageToAnEarlierOrTheSamePlace) {
    Storage s("..abcdef");
    // The places overlap, so each byte must be read before the copy overwrites it. The seven bytes
    // written end at index 6; the old 'f', the old terminator and the marker stay at 7 to 9.
    TextCopy(s.bytes + 2, s.bytes);
    EXPECT_EQ(s.Raw(10), std::string("abcdef\0f\0*", 10));

    Storage same("abc");
    TextCopy(same.bytes, same.bytes);
    EXPECT_EQ(same.Raw(5), std::string("abc\0*", 5));
}

TEST(TextTest, TrimEndWritesOneTerminatorAndLeavesTheTrimmedBytes) {
    struct Case {
        const char* text;
        char c;
        std::string storage;
    };
    // The lengths are given because a string built from a plain literal would stop at its first
    // zero. In "abc   " the zero lands on the first space, index 3; two spaces, the old terminator
    // and a marker follow, 8 bytes in all.
    const Case cases[] = {
        {"abc   ", ' ', std::string("abc\0  \0*", 8)},
        {"   ", ' ', std::string("\0  \0*", 5)},
        {"a b", ' ', std::string("a b\0*", 5)},
        {"  a", ' ', std::string("  a\0*", 5)},
        {"", ' ', std::string("\0*", 2)},
        {"xx##", '#', std::string("xx\0#\0*", 6)},
        {"#x#", '#', std::string("#x\0\0*", 5)},
        {"\xE9\xE9", '\xE9', std::string("\0\xE9\0*", 4)},
        {"abc", 0, std::string("abc\0*", 5)},
        {"", 0, std::string("\0*", 2)},
    };
    for (const Case& c : cases) {
        Storage s(c.text);
        TextTrimEnd(s.bytes, c.c);
        EXPECT_EQ(s.Raw(c.storage.size()), c.storage) << "'" << c.text << "' by " << int(c.c);
    }
}

TEST(TextTest, TrimOfAnEmptyTextWritesNothing) {
    // Read-only storage: a write would fault.
    static const char empty[] = "";
    TextTrimEnd(const_cast<char*>(empty), ' ');
    TextTrimEnd(const_cast<char*>(empty), 0);
    EXPECT_EQ(empty[0], 0);
}

TEST(TextTest, ToUpperChangesOnlyTheLowerCaseLetters) {
    Storage s("Hello, World! 123");
    TextToUpper(s.bytes);
    EXPECT_EQ(s.Raw(19), std::string("HELLO, WORLD! 123\0*", 19));

    // Every byte from 0x01 to 0xFF: only 'a' to 'z' move, each onto its capital.
    char all[256];
    // Byte i is kept at index i - 1, since a zero at the front would end the text at once. The 255
    // values and the terminator fill the array exactly.
    for (int i = 1; i < 256; ++i) all[i - 1] = static_cast<char>(i);
    all[255] = 0;
    TextToUpper(all);
    for (int i = 1; i < 256; ++i) {
        int expected = i >= 'a' && i <= 'z' ? i - 0x20 : i;
        EXPECT_EQ(static_cast<unsigned char>(all[i - 1]), expected) << "byte " << i;
    }
    EXPECT_EQ(all[255], 0);

    Storage empty("");
    TextToUpper(empty.bytes);
    EXPECT_EQ(empty.Raw(2), std::string("\0*", 2));
}
