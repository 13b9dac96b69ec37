// Console handles and the basic text output.
#include "fixture.h"

using OutputTest = SimTest;

TEST_F(OutputTest, FirstOperationObtainsInputThenOutputHandleOnce) {
    PutText("a");
    PutChar('b');
    PutNewLine();
    // The list keeps the order of the calls: -10 is standard input and -11 is standard output.
    EXPECT_EQ(sim::CallsNamed({"GetStdHandle"}), (Lines{"GetStdHandle(-10)", "GetStdHandle(-11)"}));
    EXPECT_EQ(sim::CallsNamed({"WriteConsoleA"}),
              (Lines{"WriteConsoleA(out,\"a\",1)", "WriteConsoleA(out,\"b\",1)",
                     "WriteConsoleA(out,\"\\r\\n\",2)"}));
    EXPECT_EQ(sim::ScreenText(), "ab");
    // The line break leaves no trace in ScreenText, so the cursor is what shows that it took
    // effect.
    EXPECT_EQ(sim::Cursor().y, 1);
    EXPECT_EQ(sim::Cursor().x, 0);
}

TEST_F(OutputTest, EachTextIsOneWriteOfTheBytesBeforeTheTerminator) {
    // The zero in the middle ends the text for PutText, so "cd" must not be written.
    const char withZero[] = {'a', 'b', 0, 'c', 'd', 0};
    PutText("");
    PutText(withZero);
    PutText("MASM program example\r\n");
    EXPECT_EQ(sim::Writes(), (Lines{"", "ab", "MASM program example\r\n"}));
    EXPECT_EQ(sim::CallCount("WriteConsoleA"), 3);
}

TEST_F(OutputTest, PutCharWritesEveryByteValueAsOneCharacter) {
    PutChar(0x41);
    PutChar(0);
    PutChar(static_cast<char>(0xFF));
    // The string is built from a count and a character because the literal "\0" would convert to
    // an empty string.
    EXPECT_EQ(sim::Writes(), (Lines{"A", std::string(1, '\0'), "\xFF"}));
}

TEST_F(OutputTest, EnsureConsoleCalledAgainObtainsBothHandlesAgain) {
    EnsureConsole();
    EnsureConsole();
    // A direct call asks for two handles without checking for earlier ones, hence 2 * 2. The
    // output functions above ask once per process.
    EXPECT_EQ(sim::CallCount("GetStdHandle"), 4);
}

TEST_F(OutputTest, RedirectedOutputKeepsTheBytesOneWriteEach) {
    sim::SetStdout(sim::Stream::File);
    PutText("Error ");
    PutChar('7');
    PutNewLine();
    EXPECT_EQ(sim::StdoutBytes(), "Error 7\r\n");
    EXPECT_EQ(sim::CallCount("WriteFile"), 3);
    EXPECT_EQ(sim::CallCount("WriteConsoleA"), 0);
    EXPECT_EQ(sim::CallCount("GetStdHandle"), 2);
}

// A write of nothing to a pipe would end its reader's input: an empty text goes to a file or
// pipe as no write at all, and to a console as one write of nothing.
TEST_F(OutputTest, AnEmptyTextIsNoWriteToAFileOrPipe) {
    for (sim::Stream kind : {sim::Stream::File, sim::Stream::Pipe}) {
        StartFreshProcess();
        sim::SetStdout(kind);
        PutText("a");
        PutText("");
        PutText("b");
        EXPECT_EQ(sim::CallsNamed({"WriteFile", "WriteConsoleA"}),
                  (Lines{"WriteFile(stdout,\"a\",1)", "WriteFile(stdout,\"b\",1)"}));
        EXPECT_EQ(sim::StdoutBytes(), "ab");
    }
    // A fresh process writes to the console again, where the empty text does appear as a call.
    StartFreshProcess();
    PutText("");
    EXPECT_EQ(sim::CallsNamed({"WriteFile", "WriteConsoleA"}),
              (Lines{"WriteConsoleA(out,\"\",0)"}));
}

TEST_F(OutputTest, FailingWritesAndMissingHandlesAreIgnored) {
    // Nothing is checked after this write: the point is that PutText returns normally.
    sim::FailFrom("WriteConsoleA", platform::ErrorInvalidHandle);
    PutText("lost");
    StartFreshProcess();
    sim::SetStdout(sim::Stream::Closed);
    PutText("nowhere");
    PutNewLine();
    // A closed output is not asked for again by the second write.
    EXPECT_EQ(sim::CallCount("GetStdHandle"), 2);
    EXPECT_EQ(sim::StdoutBytes(), "");
}

TEST_F(OutputTest, LongTextsWrapAndScrollAsTheConsoleDoes) {
    sim::SetScreenSize(10, 3);
    PutText("0123456789abc\r\nline2\r\nline3");
    // The ten digits fill row 0 and "abc" wraps to row 1. "line3" then needs a fourth row, so the
    // screen scrolls and the digits are lost.
    EXPECT_EQ(sim::ScreenText(), "abc\nline2\nline3");
}
