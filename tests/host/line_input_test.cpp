// Typed lines: GetLine over the console's line input, and over a redirected standard input.
#include <cstring>
#include <functional>

#include "console/line_input.h"
#include "fixture.h"

namespace {

const std::string RestoreMode = "SetConsoleMode(in,0x1F7)";

// The calls that drain k characters of a held line.
Lines Drain(int k, const std::string& restore = RestoreMode) {
    Lines calls{"GetConsoleMode(in)", "SetConsoleMode(in,0x0)"};
    for (int i = 0; i < k; ++i) calls.push_back("ReadConsoleA(in,1)");
    calls.push_back(restore);
    return calls;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + (i + 1) % 10);
    return s;
}

Lines InputCalls() { return sim::CallsNamed({"ReadConsoleA", "GetConsoleMode", "SetConsoleMode"}); }

// Reads a line into a buffer of '#' bytes; *text is what stands before the terminator.
uint32_t ReadInto(uint32_t size, std::string* text, std::string* whole = nullptr) {
    std::vector<char> buffer(size + 8, '#');
    uint32_t n = GetLine(buffer.data(), size);
    const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, buffer.size()));
    *text = end ? std::string(static_cast<const char*>(buffer.data()), end) : "(no terminator)";
    if (whole) *whole = std::string(buffer.data(), buffer.size());
    return n;
}

}  // namespace

using LineInputTest = SimTest;

TEST_F(LineInputTest, TypedLinesComeBackWithoutCrLfAndLongOnesAreCutAndDrained) {
    struct Case {
        const char* name;
        std::function<void()> input;  // what the user does before the read
        uint32_t size;
        uint32_t result;
        std::string text;
        Lines calls;  // the read and the mode calls, in order
    };
    // Laid out by hand: a line a case, its input and its result.
    // clang-format off
    const Case cases[] = {
        {"hello", [] { sim::TypeLine("hello"); }, 80, 5, "hello", {"ReadConsoleA(in,80)"}},
        {"Enter alone", [] { sim::TypeLine(""); }, 80, 0, "", {"ReadConsoleA(in,80)"}},
        {"78 characters fit with CR LF", [] { sim::TypeLine(Digits(78)); }, 80, 78, Digits(78),
         {"ReadConsoleA(in,80)"}},
        {"79 characters: the CR becomes the terminator, the LF is drained",
         [] { sim::TypeLine(Digits(79)); }, 80, 79, Digits(79),
         Lines{"ReadConsoleA(in,80)"} + Drain(1)},
        {"100 characters: 79 kept, 21 and CR LF drained", [] { sim::TypeLine(Digits(100)); }, 80,
         79, Digits(79), Lines{"ReadConsoleA(in,80)"} + Drain(22)},
        {"1-byte buffer", [] { sim::TypeLine("hello"); }, 1, 0, "",
         Lines{"ReadConsoleA(in,1)"} + Drain(6)},
        {"1-byte buffer, Enter alone", [] { sim::TypeLine(""); }, 1, 0, "",
         Lines{"ReadConsoleA(in,1)"} + Drain(1)},
        {"the caller's input mode is the one restored",
         [] {
             sim::SetInputMode(platform::ModeLineInput | platform::ModeProcessedInput);
             sim::TypeLine("abcdef");
         },
         4, 3, "abc", Lines{"ReadConsoleA(in,4)"} + Drain(4, "SetConsoleMode(in,0x3)")},
        {"Backspace is the console's editing",
         [] { sim::TypeLine("12\b3"); }, 80, 2, "13", {"ReadConsoleA(in,80)"}},
        {"a lone LF left by an earlier read",
         [] {
             sim::TypeLine("ab");
             char earlier[3];
             uint32_t n;
             platform::ReadConsoleA(sim::StdinHandle(), earlier, 3, &n);  // takes "ab\r"
             sim::ClearCalls();
         },
         80, 0, "", {"ReadConsoleA(in,80)"}},
        {"LF without CR: the character before it is replaced",
         [] {
             sim::SetInputMode(0);
             for (char c : std::string("abc\n")) sim::PushKey(0, 0, c);
         },
         80, 2, "ab", {"ReadConsoleA(in,80)"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFreshProcess();
        EnsureConsole();
        sim::ClearCalls();
        c.input();
        std::string text;
        EXPECT_EQ(ReadInto(c.size, &text), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(InputCalls(), c.calls);
        EXPECT_EQ(sim::HeldLine(), "");
        // The next read starts on a fresh line, in the mode the caller had.
        uint32_t mode = sim::InputMode();
        if (mode & platform::ModeLineInput) {
            sim::TypeLine("next");
            EXPECT_EQ(ReadInto(80, &text), 4u);
            EXPECT_EQ(text, "next");
        }
    }
}

TEST_F(LineInputTest, AReadThatDeliversNothingLeavesTheBufferAsItWas) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the read fails" : "nothing typed");
        StartFreshProcess();
        if (fail) {
            sim::TypeLine("typed");
            sim::FailOnce("ReadConsoleA", platform::ErrorInvalidHandle);
        }
        char buffer[8] = "unseen";
        EXPECT_EQ(GetLine(buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, "unseen");
        EXPECT_EQ(InputCalls().size(), 3u);  // the mode checks of EnsureConsole and the read
    }
}

TEST_F(LineInputTest, FirstUseObtainsTheHandlesAndEachLineIsOneRead) {
    sim::TypeLine("one");
    sim::TypeLine("two");
    char buffer[80];
    EXPECT_EQ(GetLine(buffer, 80), 3u);
    EXPECT_STREQ(buffer, "one");
    EXPECT_EQ(GetLine(buffer, 80), 3u);
    EXPECT_STREQ(buffer, "two");
    EXPECT_EQ(sim::CallCount("GetStdHandle"), 2);
    EXPECT_EQ(sim::CallCount("ReadConsoleA"), 2);
    EXPECT_EQ(con32::ReadCount, 5u);  // the count of the last read lands in the shared cell
}

TEST_F(LineInputTest, TheTypedLineIsEchoedByTheConsole) {
    PutText("Name? ");
    sim::TypeLine("Ada");
    char buffer[80];
    GetLine(buffer, 80);
    PutText("done");
    EXPECT_EQ(sim::ScreenText(), "Name? Ada\ndone");
}

TEST_F(LineInputTest, ADrainThatFailsStillRestoresTheMode) {
    EnsureConsole();
    sim::TypeLine(Digits(100));
    // The drain reads the rest a character at a time; the second of those reads fails.
    sim::FailOnce("ReadConsoleA(in,1)", platform::ErrorInvalidHandle, 2);
    std::string text;
    EXPECT_EQ(ReadInto(80, &text), 79u);
    EXPECT_EQ(sim::CallCount("ReadConsoleA"), 3);
    EXPECT_EQ(sim::InputMode(), sim::DefaultInputMode);
}

// Outside line input the console hands out what has been typed so far; GetLine keeps what
// came and never waits for an LF that Enter does not send in that mode.
TEST_F(LineInputTest, OutsideLineInputNothingIsDrained) {
    EnsureConsole();
    sim::SetInputMode(0);
    for (char c : std::string("ab\r")) sim::PushKey(0, 0, c);
    std::string text;
    EXPECT_EQ(ReadInto(80, &text), 2u);
    EXPECT_EQ(text, "ab");

    for (char c : std::string("abcdef")) sim::PushKey(0, 0, c);
    sim::ClearCalls();
    std::string whole;
    EXPECT_EQ(ReadInto(4, &text, &whole), 3u);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(InputCalls(), (Lines{"ReadConsoleA(in,4)", "GetConsoleMode(in)"}));
    EXPECT_EQ(sim::PendingEvents(), 2u);  // "ef" stays for whoever reads next
    EXPECT_EQ(sim::InputMode(), 0u);
}

// --- Standard input from a file or a pipe ---------------------------------------------------

TEST_F(LineInputTest, RedirectedInputIsReadLineByLineFromTheStream) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t size;
        Lines lines;  // what each GetLine gives until the end of the input
    };
    const std::string x100(100, 'x');
    // Laid out by hand: a line a case, its input and its result.
    // clang-format off
    const Case cases[] = {
        {"LF and CR LF line ends", "hello\r\nworld\n", 80, {"hello", "world"}},
        {"no line break at the end", "42\nlast", 80, {"42", "last"}},
        {"empty lines", "\n\r\n\nz\n", 80, {"", "", "", "z"}},
        {"over-long line cut, its rest skipped", x100 + "\r\nnext\n", 80,
         {x100.substr(0, 79), "next"}},
        {"79 characters and CR LF fit", Digits(79) + "\r\n" + Digits(78) + "\r\n", 80,
         {Digits(79), Digits(78)}},
        {"a CR inside a line stays", "a\rb\n", 80, {"a\rb"}},
        {"a CR cut off with the rest is not the one dropped", "ab\rcd\n", 4, {"ab\r"}},
        {"1-byte buffer", "abc\ndef\n", 1, {"", ""}},
    };
    // clang-format on
    for (sim::Stream kind : {sim::Stream::File, sim::Stream::Pipe}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == sim::Stream::Pipe ? ", pipe" : ", file"));
            StartFreshProcess();
            sim::SetStdin(kind, c.bytes);
            for (const std::string& line : c.lines) {
                std::string text;
                EXPECT_EQ(ReadInto(c.size, &text), line.size());
                EXPECT_EQ(text, line);
            }
            // At the end of the input: 0 and an empty text, as often as asked.
            for (int i = 0; i < 2; ++i) {
                std::string text;
                EXPECT_EQ(ReadInto(c.size, &text), 0u);
                EXPECT_EQ(text, "");
            }
            EXPECT_EQ(sim::CallCount("ReadConsoleA"), 0);
            // Byte by byte: every byte of the input read once, then one read that finds the
            // end for each GetLine that met it.
            size_t endReads = c.bytes.back() == '\n' ? 2 : 3;
            EXPECT_EQ(sim::CallsNamed({"ReadFile"}),
                      Lines(c.bytes.size() + endReads, "ReadFile(stdin,1)"));
        }
    }
}

TEST_F(LineInputTest, ALineReadLeavesTheRestOfTheStreamInPlace) {
    sim::SetStdin(sim::Stream::Pipe, "first\nsecond\n");
    char buffer[80];
    EXPECT_EQ(GetLine(buffer, 80), 5u);
    // Whatever reads the stream next starts right after the line's LF.
    char rest[16] = {};
    uint32_t n = 0;
    platform::ReadFile(sim::StdinHandle(), rest, sizeof rest, &n);
    EXPECT_EQ(std::string(rest, n), "second\n");
}

TEST_F(LineInputTest, ClosedOrUnreadableInputGivesEmptyLinesAtOnce) {
    sim::SetStdin(sim::Stream::Closed);
    char buffer[8] = "old";
    EXPECT_EQ(GetLine(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");

    StartFreshProcess();
    sim::SetStdin(sim::Stream::File, "abc\n");
    sim::FailOnce("ReadFile", platform::ErrorInvalidHandle, 2);  // the read of the second byte
    EXPECT_EQ(GetLine(buffer, sizeof buffer), 1u);               // what came before the failure
    EXPECT_STREQ(buffer, "a");
}
