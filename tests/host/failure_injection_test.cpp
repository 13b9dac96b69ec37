// Failure injection: every operation that calls the platform runs once normally, to learn the
// calls it makes, and then once for each of those calls (that can fail) with that one call
// failing. Each run must end (the model throws Hung where a program would wait for ever), leave
// the console's input mode as it was (unless the failing call is the one that puts it back),
// leave no message text allocated, and report what the operation promises for that failure. A
// failure is named by the call as the log shows it ("GetConsoleMode(in)"), and by which of the
// calls logged alike it is only where the same call is made more than once.
#include <functional>
#include <map>

#include "fixture.h"

namespace {

// The error code every failing call leaves.
constexpr uint32_t Injected = platform::ErrorGenFailure;

// One call of a run, made to fail.
struct Failure {
    std::string call;    // as logged, e.g. SetConsoleMode(in,0x0)
    std::string name;    // its function
    int occurrence;      // which of the calls logged alike, from 1
    int nthOfName;       // which call of its function, from 1: for a write, which write it is
    std::string normal;  // what the run reports when nothing fails
    std::vector<std::string> writes;  // the normal run's writes to the standard output
};

// The console's input handle cannot be had, or EnsureConsole cannot read its mode (the first
// look at it): it is taken for a stream.
bool InputLost(const Failure& f) {
    return f.call == "GetStdHandle(-10)" || (f.call == "GetConsoleMode(in)" && f.occurrence == 1);
}
// The same for the output.
bool OutputLost(const Failure& f) {
    return f.call == "GetStdHandle(-11)" || (f.call == "GetConsoleMode(out)" && f.occurrence == 1);
}

struct Scenario {
    const char* name;
    std::function<void()> setup;       // the process before the operation
    std::function<std::string()> run;  // the operation, summed up as text
    // The report when the given call fails; the normal one where the entry gives none.
    std::function<std::string(const Failure&)> expect = [](const Failure& f) { return f.normal; };
};

std::string NameOf(const std::string& call) { return call.substr(0, call.find('(')); }

// Reads a line into a buffer of '#' bytes: the count and the text, or "untouched".
std::string Line(uint32_t size) {
    std::vector<char> buffer(size, '#');
    uint32_t n = GetLine(buffer.data(), size);
    if (std::string(buffer.begin(), buffer.end()) == std::string(size, '#'))
        return std::to_string(n) + " untouched";
    return std::to_string(n) + " [" + std::string(buffer.data()) + "]";
}

std::string Held() { return " held " + std::to_string(sim::HeldLine().size()); }
std::string Pending() { return " pending " + std::to_string(sim::PendingEvents()); }

std::string Result(uint32_t value, bool failed) {
    return std::to_string(value) + (failed ? " set" : " clear");
}

// A signed reader's result and what it wrote.
std::string SignedReport(SignedResult r) {
    return std::to_string(r.value) + (r.failed ? " set [" : " clear [") + sim::Output() + "]";
}

std::string Key(bool available, const KeyStroke& k) {
    if (!available) return "no key";
    char b[40];
    std::snprintf(b, sizeof b, "key '%c' %02X", k.character ? k.character : '.', k.scanCode);
    return b;
}

// Everything the standard output received, the writes joined.
std::string Out() { return sim::Output(); }

// The normal run's output without its nth write: what a failed write loses.
std::string WithoutWrite(const std::vector<std::string>& writes, int nth) {
    std::string s;
    for (size_t i = 0; i < writes.size(); ++i)
        if (static_cast<int>(i) + 1 != nth) s += writes[i];
    return s;
}

constexpr uint32_t Shift = 0x10;

}  // namespace

class FailureInjection : public SimTest {
protected:
    // Runs the scenario normally, then with each of its calls failing in turn.
    void Check(const Scenario& s) {
        SCOPED_TRACE(s.name);
        StartFreshProcess();
        s.setup();
        uint32_t mode = sim::InputMode();
        sim::ClearCalls();
        std::string normal = s.run();
        std::vector<std::string> calls = sim::Calls();
        std::vector<std::string> writes = sim::Writes();
        ASSERT_FALSE(calls.empty());
        std::map<std::string, int> alike, ofName;
        for (const std::string& call : calls) {
            Failure f{call, NameOf(call), ++alike[call], ++ofName[NameOf(call)], normal, writes};
            if (!sim::CanFail(call)) continue;
            SCOPED_TRACE("failing " + call + " (" + std::to_string(f.occurrence) + " of its kind)");
            StartFreshProcess();
            s.setup();
            sim::FailOnce(call, Injected, f.occurrence);
            std::string report;
            try {
                report = s.run();
            } catch (const sim::Hung&) {
                ADD_FAILURE() << "waited for ever";
                continue;
            }
            EXPECT_EQ(report, s.expect(f));
            bool restoring = f.name == "SetConsoleMode" && call != "SetConsoleMode(in,0x0)";
            if (!restoring) {
                EXPECT_EQ(sim::InputMode(), mode) << "input mode not restored";
            }
            EXPECT_EQ(sim::OutstandingMessageTexts(), 0);
        }
    }
};

// Reads through the console and the streams, and their reports.
TEST_F(FailureInjection, LinesAndNumbers) {
    // Input taken for a stream: the read fails as a stream read and gives an empty text.
    auto inputLost = InputLost;
    Check({"a typed line", [] { sim::TypeLine("hello"); },
           [] {
               std::string line = Line(80);
               return line + Held();
           },
           [&](const Failure& f) -> std::string {
               if (inputLost(f)) return "0 [] held 0";
               if (f.name == "ReadConsoleA") return "0 untouched held 0";
               return f.normal;
           }});
    // 20 characters into 8 bytes: 7 kept, 12 and the CR LF drained one at a time.
    Check({"an over-long typed line", [] { sim::TypeLine("abcdefghijklmnopqrst"); },
           [] {
               std::string line = Line(8);
               return line + Held();
           },
           [&](const Failure& f) -> std::string {
               if (inputLost(f)) return "0 [] held 0";
               if (f.call == "ReadConsoleA(in,8)") return "0 untouched held 0";
               // The drain reads a character at a time; it ends at a failed read and leaves the
               // rest with the console.
               if (f.call == "ReadConsoleA(in,1)")
                   return "7 [abcdefg] held " + std::to_string(15 - f.occurrence);
               // Without the mode to restore the drain is not begun.
               if (f.call == "GetConsoleMode(in)" && f.occurrence == 2)
                   return "7 [abcdefg] held 14";
               return f.normal;
           }});
    Check({"a line from a file", [] { sim::SetStdin(sim::Stream::File, "ab\r\ncd\n"); },
           [] {
               std::string first = Line(80);
               return first + " then " + Line(80);
           },
           [](const Failure& f) -> std::string {
               if (f.call == "GetStdHandle(-10)") return "0 [] then 0 []";
               // A failed read ends the line with what it holds; the next line goes on from there.
               if (f.name != "ReadFile") return f.normal;
               // Reads 1 to 4 take "ab\r\n", 5 to 7 take "cd\n"; a failed read takes nothing.
               const char* cases[] = {"0 [] then 2 [ab]",   "1 [a] then 1 [b]", "2 [ab] then 0 []",
                                      "3 [ab\r] then 0 []", "2 [ab] then 0 []", "2 [ab] then 1 [c]",
                                      "2 [ab] then 2 [cd]"};
               return cases[f.occurrence - 1];
           }});
    Check({"an unsigned number", [] { sim::TypeLine("42"); },
           [] {
               UnsignedResult r = GetUnsignedDec();
               return Result(r.value, r.failed);
           },
           [&](const Failure& f) -> std::string {
               return inputLost(f) || f.name == "ReadConsoleA" ? "0 set" : f.normal;
           }});
    // An empty line is 0 without failure for the signed reader; nothing is written.
    Check({"a signed number", [] { sim::TypeLine("-12"); },
           [] { return SignedReport(GetSignedDec()); },
           [&](const Failure& f) -> std::string {
               return inputLost(f) || f.name == "ReadConsoleA" ? "0 clear []" : f.normal;
           }});
    Check({"a signed number too large", [] { sim::TypeLine("2147483648"); },
           [] { return SignedReport(GetSignedDec()); },
           [&](const Failure& f) -> std::string {
               if (inputLost(f) || f.name == "ReadConsoleA") return "0 clear []";
               if (f.name == "WriteConsoleA")
                   return f.nthOfName == 1 ? "0 set [\r\n]" : "0 set [ <32-bit integer overflow>]";
               // Output that cannot be had, or whose mode cannot be read, is taken for a stream:
               // WriteFile on the console's handle fails.
               if (OutputLost(f)) return "0 set []";
               return f.normal;
           }});
    Check({"a hexadecimal number", [] { sim::TypeLine("  ff"); },
           [] {
               UnsignedResult r = GetHexValue();
               return Result(r.value, r.failed);
           },
           [&](const Failure& f) -> std::string {
               return inputLost(f) || f.name == "ReadConsoleA" ? "0 set" : f.normal;
           }});
}

// Key polls and waits: a failed peek or read finds no key and leaves what it did not take, and a
// wait goes on until a later poll takes a key.
TEST_F(FailureInjection, Keys) {
    auto pushKeys = [] {
        sim::PushKey(0x10, 0x2A, 0, Shift);  // passed over
        sim::PushKey(0x41, 0x1E, 'A', Shift);
        sim::PushKey(0x42, 0x30, 'b');
    };
    Check({"a poll", pushKeys,
           [] {
               KeyStroke k{};
               bool got = PollKey(&k);
               return Key(got, k) + Pending();
           },
           [](const Failure& f) -> std::string {
               // Input taken for a stream: a console handle gives no byte, and nothing is
               // thrown away.
               if (InputLost(f)) return "no key pending 3";
               // The events before the failed look (the first of them Shift) are gone.
               if (f.name == "PeekConsoleInputA" || f.name == "ReadConsoleInputA")
                   return "no key pending " + std::to_string(4 - f.occurrence);
               if (f.name == "FlushConsoleInputBuffer") return "key 'A' 1E pending 1";
               return f.normal;
           }});
    Check({"a wait with a later key",
           [pushKeys] {
               pushKeys();
               sim::PushKeyAt(500, 0x5A, 0x2C, 'z');
           },
           [] {
               KeyPress k = WaitKey();
               return std::string(1, k.character ? k.character : '.') + " after " +
                      std::to_string(sim::ElapsedMillis());
           },
           [](const Failure& f) -> std::string {
               // Input taken for a stream: a read of the console handle fails, there is no key.
               if (InputLost(f)) return ". after 0";
               // The keys stayed with the failed poll: the next one takes the first.
               if (f.name == "PeekConsoleInputA" || f.name == "ReadConsoleInputA")
                   return "A after 20";
               return f.normal;
           }});
    Check({"the prompt and a wait",
           [] {
               sim::PushKey(0x20, 0x39, ' ');
               sim::PushKeyAt(500, 0x5A, 0x2C, 'z');
           },
           [] {
               PauseForKey();
               return "[" + Out() + "]" + Pending();
           },
           [](const Failure& f) -> std::string {
               if (f.name == "WriteConsoleA" || OutputLost(f)) return "[] pending 0";
               // Input taken for a stream: no key from the console's handle, the key stays.
               if (InputLost(f)) return "[Press any key to continue...] pending 1";
               return f.normal;
           }});
    Check({"a poll of a pipe", [] { sim::SetStdin(sim::Stream::Pipe, "k"); },
           [] {
               KeyStroke k{};
               bool got = PollKey(&k);
               return Key(got, k);
           },
           [](const Failure& f) -> std::string {
               // The output's handle and mode do not matter, nor the input's mode: a pipe has none.
               if (f.name == "GetConsoleMode" || f.call == "GetStdHandle(-11)") return f.normal;
               return "no key";
           }});
    Check({"a wait on a file", [] { sim::SetStdin(sim::Stream::File, "q"); },
           [] {
               KeyPress k = WaitKey();
               return std::string(1, k.character ? k.character : '.');
           },
           [](const Failure& f) -> std::string {
               bool noInput = f.name == "ReadFile" || f.call == "GetStdHandle(-10)";
               return noInput ? "." : f.normal;
           }});
    Check({"a discard", pushKeys,
           [] {
               DiscardInput();
               return Pending();
           },
           [](const Failure& f) -> std::string {
               if (f.name == "FlushConsoleInputBuffer" || InputLost(f)) return " pending 3";
               return f.normal;
           }});
}

// Output, the screen, the dumps and the error report: a failed write loses what it carried and
// nothing else; a screen that cannot be queried answers as an empty light-grey one.
TEST_F(FailureInjection, OutputScreenAndReports) {
    auto lost = [](const Failure& f) -> std::string {
        if (f.name == "WriteConsoleA") return WithoutWrite(f.writes, f.nthOfName);
        // Output that cannot be had is nothing; output whose mode cannot be read is taken for
        // a stream, and WriteFile on the console's handle fails.
        if (OutputLost(f)) return "";
        return f.normal;
    };
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i);
    Check({"text, numbers and a memory dump", [] {},
           [&bytes] {
               PutText("ab");
               PutChar('c');
               PutNewLine();
               PutSigned(-5);
               PutHexSized(0xBEEF, 2);
               PutBinarySized(5, 1);
               ShowMemory(bytes, 20, 1);
               ShowMemory(bytes, 3, 4);
               return Out();
           },
           lost});
    Check({"the error report", [] { sim::SetLastError(2); },
           [] {
               ShowLastError();
               return Out();
           },
           [&lost](const Failure& f) -> std::string {
               if (f.name == "FormatMessageA") return "Error 2: \r\n";
               return lost(f);
           }});
    Check({"the screen", [] { sim::FillScreen('x', 0x07); },
           [] {
               ClearConsole();
               MoveCursor(3, 4);
               SetTextAttr(0x1E);
               uint16_t attr = GetTextAttr();
               BufferSize size = GetBufferSize();
               int blankRows = 0;
               for (int row = 0; row < 25; ++row) blankRows += sim::ScreenRow(row).empty();
               char b[80];
               std::snprintf(b, sizeof b, "blank rows %d, cursor %d,%d, attr %04X, size %ux%u",
                             blankRows, sim::Cursor().x, sim::Cursor().y, attr, size.columns,
                             size.rows);
               return std::string(b);
           },
           [](const Failure& f) -> std::string {
               // No screen: nothing cleared, the queries answer for an empty one. The cursor and
               // attribute calls go to the handle as it is, and fail when there is none.
               if (f.call == "GetStdHandle(-11)")
                   return "blank rows 0, cursor 0,0, attr 0007, size 0x0";
               if (f.call == "GetConsoleMode(out)")
                   return "blank rows 0, cursor 4,3, attr 0007, size 0x0";
               // The queries of ClearConsole, GetTextAttr and GetBufferSize, in this order.
               if (f.name == "GetConsoleScreenBufferInfo")
                   return f.occurrence == 1   ? "blank rows 0, cursor 4,3, attr 001E, size 80x25"
                          : f.occurrence == 2 ? "blank rows 25, cursor 4,3, attr 0007, size 80x25"
                                              : "blank rows 25, cursor 4,3, attr 001E, size 0x0";
               if (f.name == "WriteConsoleOutputCharacterA")
                   return "blank rows 24, cursor 4,3, attr 001E, size 80x25";
               if (f.call == "SetConsoleCursorPosition(out,4,3)")
                   return "blank rows 25, cursor 0,0, attr 001E, size 80x25";
               if (f.name == "SetConsoleTextAttribute")
                   return "blank rows 25, cursor 4,3, attr 0007, size 80x25";
               return f.normal;
           }});
}

// Files: each operation hands on the failure as it promises; a failed read gives the system's
// code with the indicator set.
TEST_F(FailureInjection, Files) {
    Check({"write, close, read back, close", [] {},
           [] {
               std::string r;
               FileHandle w = FileOpenWrite("f.txt");
               r += w == InvalidFileHandle ? "open-w invalid" : "open-w ok";
               r += ", wrote " + std::to_string(FileWriteBytes(w, "abc", 3));
               r += ", close " + std::to_string(FileClose(w) != 0);
               FileHandle h = FileOpenRead("f.txt");
               r += h == InvalidFileHandle ? ", open-r invalid" : ", open-r ok";
               char buffer[10] = {};
               UnsignedResult got = FileReadBytes(h, buffer, sizeof buffer);
               r += ", read " + Result(got.value, got.failed);
               r += ", close " + std::to_string(FileClose(h) != 0);
               return r;
           },
           [](const Failure& f) -> std::string {
               const std::map<std::string, std::string> reports = {
                   // No file made: the write and close fail on the invalid handle, the read
                   // open finds no file (2), the read fails on the invalid handle (6).
                   {"CreateFileA(\"f.txt\",0x40000000,0,2,0x80)",
                    "open-w invalid, wrote 0, close 0, open-r invalid, read 6 set, close 0"},
                   {"WriteFile(h100,\"abc\",3)",
                    "open-w ok, wrote 0, close 1, open-r ok, read 0 clear, close 1"},
                   // The writer's handle stays open, so the read open meets a sharing violation.
                   {"CloseHandle(h100)",
                    "open-w ok, wrote 3, close 0, open-r invalid, read 6 set, close 0"},
                   {"CreateFileA(\"f.txt\",0x80000000,0,3,0x80)",
                    "open-w ok, wrote 3, close 1, open-r invalid, read 6 set, close 0"},
                   // The read hands on the code the system left.
                   {"ReadFile(h104,10)", "open-w ok, wrote 3, close 1, open-r ok, read " +
                                             std::to_string(Injected) + " set, close 1"},
                   {"CloseHandle(h104)",
                    "open-w ok, wrote 3, close 1, open-r ok, read 3 clear, close 0"},
               };
               auto it = reports.find(f.call);
               return it == reports.end() ? f.normal : it->second;
           }});
    Check({"a time stamp", [] {},
           [] {
               uint8_t stamp[8];
               LocalTimeStamp(stamp);
               uint32_t low = stamp[0] | stamp[1] << 8 | stamp[2] << 16 | uint32_t{stamp[3]} << 24;
               return std::to_string(low != 0);
           },
           // A date that cannot be converted gives a stamp of 0.
           [](const Failure& f) -> std::string {
               return f.name == "SystemTimeToFileTime" ? "0" : f.normal;
           }});
}

// A key press that carries an LF inside a typed line: the console cuts the line there, and the
// count still tells the text's length.
TEST_F(FailureInjection, AnLfTypedInsideALineEndsItWithAMatchingCount) {
    for (char c : std::string("ab")) sim::PushKey(static_cast<uint8_t>(c - 32), 0, c, 0, true);
    sim::PushKey(0x0D, 0x1C, '\n', 0x08, true);  // Ctrl+Enter
    sim::TypeLine("cd");
    EXPECT_EQ(Line(80), "1 [a]");
}

// What the tests above rely on: an injection counts only the calls it names, from its arming on,
// fails once or from then on, and leaves the code it was given.
TEST_F(FailureInjection, AnInjectionCountsTheCallsItNamesFromItsArming) {
    sim::PutFile("f.bin", "abcdef");
    FileHandle h = FileOpenRead("f.bin");
    char b[1];
    FileReadBytes(h, b, 1);  // before the arming: not counted
    sim::FailFrom("ReadFile", platform::ErrorGenFailure, 2);
    EXPECT_FALSE(FileReadBytes(h, b, 1).failed);
    for (int i = 0; i < 2; ++i) {
        UnsignedResult r = FileReadBytes(h, b, 1);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.value, platform::ErrorGenFailure);
    }

    // Only the input's look fails, and only once: the output stays a console, the input is
    // taken for a stream until the handles are obtained again.
    StartFreshProcess();
    sim::FailOnce("GetConsoleMode(in)", platform::ErrorInvalidHandle);
    sim::TypeLine("hi");
    char line[8];
    EXPECT_EQ(GetLine(line, sizeof line), 0u);
    PutText("x");
    EnsureConsole();
    EXPECT_EQ(GetLine(line, sizeof line), 2u);
    EXPECT_EQ(sim::CallsNamed({"GetConsoleMode", "ReadFile", "ReadConsoleA", "WriteConsoleA"}),
              (Lines{"GetConsoleMode(out)", "GetConsoleMode(in)", "ReadFile(in,1)",
                     "WriteConsoleA(out,\"x\",1)", "GetConsoleMode(out)", "GetConsoleMode(in)",
                     "ReadConsoleA(in,8)"}));

    EXPECT_FALSE(sim::CanFail("Sleep"));
    EXPECT_THROW(sim::FailOnce("Sleep(10)", platform::ErrorGenFailure), std::invalid_argument);
}
