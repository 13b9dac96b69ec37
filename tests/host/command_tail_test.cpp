// The command tail: where it begins, and a copy that never passes the buffer's size.
#include <cstring>
#include <string>

#include "fixture.h"

using CommandTailTest = SimTest;

namespace {
const char Q = '"';
std::string Quoted(const std::string& s) { return Q + s + Q; }
}  // namespace

TEST_F(CommandTailTest, TailsOfTheCommandLines) {
    struct Case {
        std::string line;
        std::string tail;
        bool failed;
    };
    // The program's name ends at its closing quote or at the first space outside quotes. That one
    // space is dropped, while whatever follows a closing quote is kept: a quoted name with a space
    // after it has the tail " ". A tab ends nothing, an unclosed quote takes in the whole line,
    // and a leading space means an empty name, so the name itself becomes the tail. The call fails
    // exactly where the tail is empty.
    const Case cases[] = {
        {"app.exe one two", "one two", false},
        {"app.exe   one", "  one", false},
        {Quoted("C:\\My Tools\\app.exe") + " one two", " one two", false},
        {Quoted("app.exe") + "one", "one", false},
        {"app.exe", "", true},
        {"app.exe ", "", true},
        {Quoted("app.exe"), "", true},
        {Quoted("app.exe") + " ", " ", false},
        {"ab" + Quoted("c d") + "e f", "e f", false},
        {Q + std::string("app.exe one"), "", true},
        {"app.exe\tone", "", true},
        {" app.exe one", "app.exe one", false},
        {"", "", true},
        {Quoted(""), "", true},
        {Quoted("") + "x", "x", false},
        {"app.exe x" + Quoted("y z"), "x" + Quoted("y z"), false},
        {Quoted("app.exe") + " x" + Quoted("y z") + " ", " x" + Quoted("y z") + " ", false},
        {"app.exe \t\xE9", "\t\xE9", false},
    };
    for (const Case& c : cases) {
        StartFreshProcess();
        sim::SetCommandLine(c.line);
        char buffer[64];
        std::memset(buffer, '*', sizeof buffer);
        bool failed = CommandLineRest(buffer, sizeof buffer);
        EXPECT_EQ(failed, c.failed) << "line [" << c.line << "]";
        // Two characters beyond the tail are compared: the terminator, and one filler byte that
        // must be untouched.
        EXPECT_EQ(std::string(buffer, c.tail.size() + 2), c.tail + '\0' + '*')
            << "line [" << c.line << "]";
        // The fresh process at the top of the loop leaves only this case's own call in the log.
        EXPECT_EQ(sim::Calls(), Lines{"GetCommandLineA()"});
    }
}

// The size includes the terminator, so size 5 keeps "0123" and a 0 byte. A cut is not reported:
// the result is false even at size 0, because the line does have a tail.
TEST_F(CommandTailTest, ALongTailIsCutToTheBufferAndStillCounts) {
    sim::SetCommandLine("app.exe 0123456789");
    struct Case {
        uint32_t size;
        std::string written;
    };
    // The explicit lengths keep the final 0 byte in the strings; without them it would be dropped
    // and the terminator never checked.
    const Case cases[] = {
        {12, std::string("0123456789\0", 11)},  // room to spare
        {11, std::string("0123456789\0", 11)},  // exactly the tail and its terminator
        {10, std::string("012345678\0", 10)},
        {5, std::string("0123\0", 5)},
        {1, std::string("\0", 1)},
        {0, ""},
    };
    for (const Case& c : cases) {
        char storage[16];
        std::memset(storage, '*', sizeof storage);
        EXPECT_FALSE(CommandLineRest(storage, c.size)) << "size " << c.size;
        // The filler runs to the end of the 16 bytes, so a write at or past the given size shows
        // up.
        std::string expected = c.written + std::string(sizeof storage - c.written.size(), '*');
        EXPECT_EQ(std::string(storage, sizeof storage), expected) << "size " << c.size;
    }
}

TEST_F(CommandTailTest, NoTailLeavesAnEmptyTextOrNothingAtAll) {
    sim::SetCommandLine("app.exe");
    char storage[4] = {'*', '*', '*', '*'};
    EXPECT_TRUE(CommandLineRest(storage, sizeof storage));
    EXPECT_EQ(std::string(storage, 4), std::string("\0***", 4));
    char untouched[2] = {'*', '*'};
    EXPECT_TRUE(CommandLineRest(untouched, 0));
    EXPECT_EQ(std::string(untouched, 2), "**");
    // With size 0 nothing is written, so a null buffer is allowed.
    EXPECT_TRUE(CommandLineRest(nullptr, 0));
}
