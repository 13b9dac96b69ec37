// Failure injection: every operation that calls the platform runs once normally, to learn the
// calls it makes, and then once for each of those calls with that one call failing. Each run must
// end (the model throws Hung where a program would wait for ever), leave the console's input
// mode as it was (unless the failing call is the one that puts it back), leave no message text
// allocated, and report what the operation promises for that failure.
#include <functional>
#include <map>

#include "fixture.h"

namespace {

// One call of a run: its name and which call of that name it is, from 1.
struct Failure {
    std::string call;  // as logged, e.g. SetConsoleMode(in,0x0)
    std::string name;
    int nth;
    std::string normal;  // what the run reports when nothing fails
    std::vector<std::string> writes;  // the normal run's writes to the standard output
};

struct Scenario {
    const char* name;
    std::function<void()> setup;         // the process before the operation
    std::function<std::string()> run;    // the operation, summed up as text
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
        sim::Reset();
        s.setup();
        uint32_t mode = sim::InputMode();
        sim::ClearCalls();
        std::string normal = s.run();
        std::vector<std::string> calls = sim::Calls();
        std::vector<std::string> writes = sim::Writes();
        ASSERT_FALSE(calls.empty());
        std::map<std::string, int> seen;
        for (const std::string& call : calls) {
            Failure f{call, NameOf(call), ++seen[NameOf(call)], normal, writes};
            SCOPED_TRACE("failing " + call + " (call " + std::to_string(f.nth) + " of its name)");
            sim::Reset();
            s.setup();
            sim::FailCall(f.name, f.nth);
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
    // The console's input handle is taken for a stream when its mode cannot be read (or the
    // handle cannot be had): the read then fails as a stream read and gives an empty text.
    auto inputLost = [](const Failure& f) {
        return (f.name == "GetStdHandle" && f.nth == 1) ||
               (f.name == "GetConsoleMode" && f.nth == 2);
    };
    Check({"a typed line",
           [] { sim::TypeLine("hello"); },
           [] { std::string line = Line(80); return line + Held(); },
           [&](const Failure& f) -> std::string {
               if (inputLost(f)) return "0 [] held 0";
               if (f.name == "ReadConsoleA") return "0 untouched held 0";
               return f.normal;
           }});
    // 20 characters into 8 bytes: 7 kept, 12 and the CR LF drained one at a time.
    Check({"an over-long typed line",
           [] { sim::TypeLine("abcdefghijklmnopqrst"); },
           [] { std::string line = Line(8); return line + Held(); },
           [&](const Failure& f) -> std::string {
               if (inputLost(f)) return "0 [] held 0";
               if (f.name == "ReadConsoleA" && f.nth == 1) return "0 untouched held 0";
               // The drain ends at a failed read and leaves the rest with the console.
               if (f.name == "ReadConsoleA")
                   return "7 [abcdefg] held " + std::to_string(16 - f.nth);
               // Without the mode to restore the drain is not begun.
               if (f.name == "GetConsoleMode" && f.nth == 3) return "7 [abcdefg] held 14";
               return f.normal;
           }});
    Check({"a line from a file",
           [] { sim::SetStdin(sim::Stream::File, "ab\r\ncd\n"); },
           [] {
               std::string first = Line(80);
               return first + " then " + Line(80);
           },
           [](const Failure& f) -> std::string {
               if (f.name == "GetStdHandle" && f.nth == 1) return "0 [] then 0 []";
               // A failed read ends the line with what it holds; the next line goes on from there.
               if (f.name != "ReadFile") return f.normal;
               // Reads 1 to 4 take "ab\r\n", 5 to 7 take "cd\n"; a failed read takes nothing.
               const char* cases[] = {"0 [] then 2 [ab]", "1 [a] then 1 [b]", "2 [ab] then 0 []",
                                      "3 [ab\r] then 0 []", "2 [ab] then 0 []",
                                      "2 [ab] then 1 [c]", "2 [ab] then 2 [cd]"};
               return cases[f.nth - 1];
           }});
    Check({"an unsigned number",
           [] { sim::TypeLine("42"); },
           [] { UnsignedResult r = GetUnsignedDec(); return Result(r.value, r.failed); },
           [&](const Failure& f) -> std::string {
               return inputLost(f) || f.name == "ReadConsoleA" ? "0 set" : f.normal;
           }});
    // An empty line is 0 without failure for the signed reader; nothing is written.
    Check({"a signed number",
           [] { sim::TypeLine("-12"); },
           [] { return SignedReport(GetSignedDec()); },
           [&](const Failure& f) -> std::string {
               return inputLost(f) || f.name == "ReadConsoleA" ? "0 clear []" : f.normal;
           }});
    Check({"a signed number too large",
           [] { sim::TypeLine("2147483648"); },
           [] { return SignedReport(GetSignedDec()); },
           [&](const Failure& f) -> std::string {
               if (inputLost(f) || f.name == "ReadConsoleA") return "0 clear []";
               if (f.name == "WriteConsoleA")
                   return f.nth == 1 ? "0 set [\r\n]" : "0 set [ <32-bit integer overflow>]";
               // Output that cannot be had, or whose mode cannot be read, is taken for a stream:
               // WriteFile on the console's handle fails.
               if ((f.name == "GetStdHandle" && f.nth == 2) ||
                   (f.name == "GetConsoleMode" && f.nth == 1))
                   return "0 set []";
               return f.normal;
           }});
    Check({"a hexadecimal number",
           [] { sim::TypeLine("  ff"); },
           [] { UnsignedResult r = GetHexValue(); return Result(r.value, r.failed); },
           [&](const Failure& f) -> std::string {
               return inputLost(f) || f.name == "ReadConsoleA" ? "0 set" : f.normal;
           }});
}

// Key polls and waits: a failed peek or read finds no key, the queue is still emptied, and a
// wait goes on until a later key comes.
TEST_F(FailureInjection, Keys) {
    auto pushKeys = [] {
        sim::PushKey(0x10, 0x2A, 0, Shift);  // passed over
        sim::PushKey(0x41, 0x1E, 'A', Shift);
        sim::PushKey(0x42, 0x30, 'b');
    };
    Check({"a poll",
           pushKeys,
           [] { KeyStroke k{}; bool got = PollKey(&k); return Key(got, k) + Pending(); },
           [](const Failure& f) -> std::string {
               // Input taken for a stream: a console handle gives no byte, and nothing is
               // thrown away.
               if ((f.name == "GetStdHandle" && f.nth == 1) ||
                   (f.name == "GetConsoleMode" && f.nth == 2))
                   return "no key pending 3";
               if (f.name == "PeekConsoleInputA" || f.name == "ReadConsoleInputA")
                   return "no key pending 0";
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
               if ((f.name == "GetStdHandle" && f.nth == 1) ||
                   (f.name == "GetConsoleMode" && f.nth == 2))
                   return ". after 0";
               // The keys pending went with the failed poll; the later one ends the wait.
               if (f.name == "PeekConsoleInputA" || f.name == "ReadConsoleInputA")
                   return "z after 500";
               return f.normal;
           }});
    Check({"the prompt and a wait",
           [] {
               sim::PushKey(0x20, 0x39, ' ');
               sim::PushKeyAt(500, 0x5A, 0x2C, 'z');
           },
           [] { PauseForKey(); return "[" + Out() + "]" + Pending(); },
           [](const Failure& f) -> std::string {
               if (f.name == "WriteConsoleA" || (f.name == "GetStdHandle" && f.nth == 2) ||
                   (f.name == "GetConsoleMode" && f.nth == 1))
                   return "[] pending 0";
               // Input taken for a stream: no key from the console's handle, the key stays.
               if ((f.name == "GetStdHandle" && f.nth == 1) ||
                   (f.name == "GetConsoleMode" && f.nth == 2))
                   return "[Press any key to continue...] pending 1";
               return f.normal;
           }});
    Check({"a poll of a pipe",
           [] { sim::SetStdin(sim::Stream::Pipe, "k"); },
           [] { KeyStroke k{}; bool got = PollKey(&k); return Key(got, k); },
           [](const Failure& f) -> std::string {
               // The output's handle and mode do not matter, nor the input's mode: a pipe has none.
               if (f.name == "GetConsoleMode" || (f.name == "GetStdHandle" && f.nth == 2))
                   return f.normal;
               return "no key";
           }});
    Check({"a wait on a file",
           [] { sim::SetStdin(sim::Stream::File, "q"); },
           [] { KeyPress k = WaitKey(); return std::string(1, k.character ? k.character : '.'); },
           [](const Failure& f) -> std::string {
               bool noInput = f.name == "ReadFile" || (f.name == "GetStdHandle" && f.nth == 1);
               return noInput ? "." : f.normal;
           }});
    Check({"a discard",
           pushKeys,
           [] { DiscardInput(); return Pending(); },
           [](const Failure& f) -> std::string {
               if (f.name == "FlushConsoleInputBuffer") return " pending 3";
               if ((f.name == "GetStdHandle" && f.nth == 1) ||
                   (f.name == "GetConsoleMode" && f.nth == 2))
                   return " pending 3";
               return f.normal;
           }});
}

// Output, the screen, the dumps and the error report: a failed write loses what it carried and
// nothing else; a screen that cannot be queried answers as an empty light-grey one.
TEST_F(FailureInjection, OutputScreenAndReports) {
    auto lost = [](const Failure& f) -> std::string {
        if (f.name == "WriteConsoleA") return WithoutWrite(f.writes, f.nth);
        // Output that cannot be had is nothing; output whose mode cannot be read is taken for
        // a stream, and WriteFile on the console's handle fails.
        if ((f.name == "GetStdHandle" && f.nth == 2) || (f.name == "GetConsoleMode" && f.nth == 1))
            return "";
        return f.normal;
    };
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i);
    Check({"text, numbers and a memory dump",
           [] {},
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
    Check({"the error report",
           [] { sim::SetLastError(2); },
           [] { ShowLastError(); return Out(); },
           [&lost](const Failure& f) -> std::string {
               if (f.name == "FormatMessageA") return "Error 2: \r\n";
               return lost(f);
           }});
    Check({"the screen",
           [] { sim::FillScreen('x', 0x07); },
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
               if (f.name == "GetStdHandle" && f.nth == 2)
                   return "blank rows 0, cursor 0,0, attr 0007, size 0x0";
               if (f.name == "GetConsoleMode" && f.nth == 1)
                   return "blank rows 0, cursor 4,3, attr 0007, size 0x0";
               if (f.name == "GetConsoleScreenBufferInfo")
                   return f.nth == 1   ? "blank rows 0, cursor 4,3, attr 001E, size 80x25"
                          : f.nth == 2 ? "blank rows 25, cursor 4,3, attr 0007, size 80x25"
                                       : "blank rows 25, cursor 4,3, attr 001E, size 0x0";
               if (f.name == "WriteConsoleOutputCharacterA")
                   return "blank rows 24, cursor 4,3, attr 001E, size 80x25";
               if (f.name == "SetConsoleCursorPosition" && f.nth == 2)
                   return "blank rows 25, cursor 0,0, attr 001E, size 80x25";
               if (f.name == "SetConsoleTextAttribute")
                   return "blank rows 25, cursor 4,3, attr 0007, size 80x25";
               return f.normal;
           }});
}

// Files: each operation hands on the failure as it promises; a failed read gives the system's
// code with the indicator set.
TEST_F(FailureInjection, Files) {
    Check({"write, close, read back, close",
           [] {},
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
                   {"CreateFileA1",
                    "open-w invalid, wrote 0, close 0, open-r invalid, read 6 set, close 0"},
                   {"WriteFile1", "open-w ok, wrote 0, close 1, open-r ok, read 0 clear, close 1"},
                   // The writer's handle stays open, so the read open meets a sharing violation.
                   {"CloseHandle1",
                    "open-w ok, wrote 3, close 0, open-r invalid, read 6 set, close 0"},
                   {"CreateFileA2",
                    "open-w ok, wrote 3, close 1, open-r invalid, read 6 set, close 0"},
                   {"ReadFile1", "open-w ok, wrote 3, close 1, open-r ok, read 6 set, close 1"},
                   {"CloseHandle2",
                    "open-w ok, wrote 3, close 1, open-r ok, read 3 clear, close 0"},
               };
               auto it = reports.find(f.name + std::to_string(f.nth));
               return it == reports.end() ? f.normal : it->second;
           }});
    Check({"a time stamp",
           [] {},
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
