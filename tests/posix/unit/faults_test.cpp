// The POSIX port when the system cuts its calls short, refuses them or loses the terminal: on a
// pseudo-terminal of the test's own (pseudo_terminal.h), with signals that really come and with
// the port's system calls made to fail (faults.h). No key, typed character or byte written is
// lost; a terminal that hangs up ends the program, which does not poll it for ever; a full disk
// is reported with Windows' code; and the terminal's settings are back after each.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "con32.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "tests/posix/faults.h"
#include "tests/posix/pseudo_terminal.h"

namespace {

using faults::Call;
using faults::Fault;

// The calls of a kind struck from the nth on: once (every 0), or that one and each every-th
// after it.
Fault Strike(Call call, int error, int nth = 1, int every = 0) {
    Fault f;
    f.call = call;
    f.error = error;
    f.nth = nth;
    f.every = every;
    return f;
}

// Each call of the kinds given interrupted once, then made again.
void InterruptEveryOtherCall(std::initializer_list<Call> calls) {
    for (Call c : calls) faults::Arm(Strike(c, EINTR, 1, 2));
}

std::string KeyText(KeyPress k) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X %02X", static_cast<uint8_t>(k.character), k.scanCode);
    return b;
}

// Types from inside the child, and goes on once the child's terminal holds the bytes: a
// pseudo-terminal passes on what is typed a moment later, which on a loaded machine can outlast
// the port's wait for the rest of an escape sequence (a terminal sends a sequence in one write).
void TypeFromChildAndWait(const std::string& bytes) {
    PseudoTerminal::TypeFromChild(bytes);
    for (int i = 0; i < 5000; ++i) {
        int waiting = 0;
        if (ioctl(0, FIONREAD, &waiting) == 0 && waiting >= static_cast<int>(bytes.size())) return;
        usleep(1000);
    }
}

// The faults below strike the first wait of a kind, the one each case is about. Where TERM names
// a terminal that knows more key forms, the first key read asks it a question first, whose wait
// would be struck instead: the tests name a terminal that is asked nothing, whatever TERM they
// were started with.
void UsePlainTerminal() { setenv("TERM", "vt100", 1); }

// --- Keys ---------------------------------------------------------------------------------------
// The child waits for keys one at a time, and each is typed only once it waits: a key typed
// ahead of the one a wait takes is dropped, as on Windows.
TEST(PosixFaults, ASignalInAKeyWaitLosesNoKey) {
    UsePlainTerminal();
    struct Case {
        const char* name;
        std::function<void()> arm;       // in the child, before its first wait
        std::vector<std::string> typed;  // what is typed for each wait
        std::vector<std::string> keys;   // what each wait returns: the character, the scan code
    };
    const std::vector<std::string> someKeys = {"a", "\033[A", "\033OP", "\033[15~", "Z"};
    const std::vector<std::string> theirCodes = {"61 1E", "00 48", "00 3B", "00 3F", "5A 2C"};
    const Case cases[] = {
        {"the wait for the rest of an escape sequence interrupted, the rest typed meanwhile",
         [] {
             Fault f = Strike(Call::Poll, EINTR);
             f.waitsOnly = true;
             f.first = [] { TypeFromChildAndWait("[A"); };
             faults::Arm(f);
         },
         {"\033", "x"},
         {"00 48", "78 2D"}},
        {"the read of the rest of an escape sequence interrupted",
         [] {
             Fault wait = Strike(Call::Poll, 0);
             wait.waitsOnly = true;
             wait.first = [] { TypeFromChildAndWait("[A"); };
             faults::Arm(wait);
             faults::Arm(Strike(Call::Read, EINTR, 2));
         },
         {"\033", "x"},
         {"00 48", "78 2D"}},
        {"every wait, read, pause and change of the settings interrupted once",
         [] {
             InterruptEveryOtherCall({Call::Poll, Call::Read, Call::Nanosleep, Call::Tcsetattr});
         },
         someKeys, theirCodes},
        {"a timer's signal every millisecond", faults::SignalEveryMillisecond, someKeys,
         theirCodes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal;
        size_t count = c.typed.size();
        terminal.Start(
            [&] {
                c.arm();
                for (size_t i = 0; i < count; ++i) {
                    PseudoTerminal::Report("waits");
                    PseudoTerminal::Report(KeyText(WaitKey()));
                }
            },
            true);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(terminal.NextReport(), "waits");
            terminal.Type(c.typed[i]);
            EXPECT_EQ(terminal.NextReport(), c.keys[i]) << "key " << i;
        }
        PseudoTerminal::End end = terminal.Wait();
        EXPECT_TRUE(end.ended && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
        EXPECT_TRUE(terminal.SettingsAsBefore());
    }
}

// --- Lines --------------------------------------------------------------------------------------
// Starts a child that waits for a key, runs arm, then reads a line and reports it ("line TEXT");
// returns once the key is typed and arm has run.
void StartLineAfterKey(PseudoTerminal& terminal, const std::function<void()>& arm) {
    terminal.Start(
        [&] {
            PseudoTerminal::Report("waits");
            WaitKey();
            arm();
            PseudoTerminal::Report("armed");
            char line[100];
            uint32_t n = GetLine(line, sizeof line);
            PseudoTerminal::Report("line " + std::string(line, n));
        },
        true);
    ASSERT_EQ(terminal.NextReport(), "waits");
    terminal.Type("k");
    ASSERT_EQ(terminal.NextReport(), "armed");
}

// The child waits for a key, then reads a line: the switch from keys to the line, and the line,
// with the faults armed between the two.
TEST(PosixFaults, ASignalInALineReadLosesNoTypedCharacter) {
    UsePlainTerminal();
    struct Case {
        const char* name;
        std::function<void()> arm;                  // in the child, after the key
        std::function<void(PseudoTerminal&)> type;  // the line typed
        const char* line;
    };
    auto typeLine = [](const char* text) { return [text](PseudoTerminal& t) { t.Type(text); }; };
    // The rest of the line, typed once the port echoed what came first.
    auto typeRestAfter = [](const char* shown, const char* rest) {
        return [shown, rest](PseudoTerminal& t) {
            for (int i = 0; i < 5000 && t.Shown().find(shown) == std::string::npos; ++i)
                usleep(1000);
            t.Type(rest);
        };
    };
    const Case cases[] = {
        {"the read of the line interrupted as it is typed",
         [] {
             Fault f = Strike(Call::Read, EINTR);
             f.first = [] { PseudoTerminal::TypeFromChild("hello world\r"); };
             faults::Arm(f);
         },
         [](PseudoTerminal&) {}, "hello world"},
        // Before the line, the port asks the terminal where the cursor is (where the line's echo
        // begins) and takes the answer from among keys typed meanwhile, which it then echoes.
        {"keys typed as the terminal is asked where its cursor is, the rest later",
         [] {
             Fault waitForAnswer = Strike(Call::Poll, 0);
             waitForAnswer.waitsOnly = true;
             waitForAnswer.first = [] { PseudoTerminal::TypeFromChild("ab"); };
             faults::Arm(waitForAnswer);
         },
         typeRestAfter("ab", "cd\r"), "abcd"},
        {"the switch to the line's mode interrupted as keys are typed ahead, the rest later",
         [] {
             Fault switchToLine = Strike(Call::Tcsetattr, EINTR);
             switchToLine.first = [] {
                 // Typed before the switch: there to be read in key mode already.
                 PseudoTerminal::TypeFromChild("ab");
                 pollfd typed{0, POLLIN, 0};
                 poll(&typed, 1, 10000);
             };
             faults::Arm(switchToLine);
         },
         typeRestAfter("ab", "cd\r"), "abcd"},
        {"every wait, read and change of the settings interrupted once",
         [] {
             InterruptEveryOtherCall({Call::Poll, Call::Read, Call::Tcsetattr});
         },
         typeLine("hello\r"), "hello"},
        {"a timer's signal every millisecond", faults::SignalEveryMillisecond,
         typeLine("hello world\r"), "hello world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal;
        ASSERT_NO_FATAL_FAILURE(StartLineAfterKey(terminal, c.arm));
        c.type(terminal);
        EXPECT_EQ(terminal.NextReport(), std::string("line ") + c.line)
            << "shown: " << testing::PrintToString(terminal.Shown());
        PseudoTerminal::End end = terminal.Wait();
        EXPECT_TRUE(end.ended && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
        EXPECT_TRUE(terminal.SettingsAsBefore());
    }
}

// Keys that come as the port turns from reading keys to reading the line in the terminal's own
// mode: a line typed just after the switch, which the terminal echoes, shows once; keys typed
// just before it, which the terminal neither echoes nor edits, show once too (the port echoes
// them), also where the rest of the line came after the switch and the terminal echoed it first;
// and once the port has taken keys of the line, a Backspace typed later erases the last.
TEST(PosixFaults, KeysAtTheSwitchToTheLineShowOnceAndAreEditedWhole) {
    UsePlainTerminal();
    // Typed just before the switch (there to be read in key mode already) and just after it.
    auto atSwitch = [](const char* before, const char* after) {
        return [before, after] {
            Fault f;
            f.call = Call::Tcsetattr;
            f.first = [before] { TypeFromChildAndWait(before); };
            f.after = [after] { TypeFromChildAndWait(after); };
            faults::Arm(f);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> arm;  // in the child, after the key
        const char* later;          // typed once the echo of what came first shows, a moment on
        const char* line;           // read, and in the end the screen's first row
        const char* echo;           // shown once
    };
    const Case cases[] = {
        {"a line typed just after the switch", atSwitch("", "hi\r"), "", "hi", "hi"},
        {"a line typed just before the switch", atSwitch("hi\r", ""), "", "hi", "hi"},
        {"a line typed before the switch, its Enter after", atSwitch("hi", "\r"), "", "hi", "hi"},
        {"keys before the switch, more after", atSwitch("hi", "!"), "\r", "hi!", "hi!"},
        {"keys typed just before the switch, the rest later", atSwitch("hi", ""), "!\r", "hi!",
         "hi!"},
        {"keys typed ahead, then a Backspace and the rest", [] { TypeFromChildAndWait("ab"); },
         "\x7f"
         "c\r",
         "ac", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal;
        ASSERT_NO_FATAL_FAILURE(StartLineAfterKey(terminal, c.arm));
        if (*c.later) {
            for (int i = 0; i < 5000 && terminal.Shown().find(c.echo) == std::string::npos; ++i)
                usleep(1000);
            usleep(300000);  // where the port went back to the terminal's editing, it has by now
            terminal.Type(c.later);
        }
        EXPECT_EQ(terminal.NextReport(), std::string("line ") + c.line);
        PseudoTerminal::End end = terminal.Wait();
        EXPECT_TRUE(end.ended && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
        std::string shown = PseudoTerminal::WithoutEscapes(terminal.Shown());
        size_t first = shown.find(c.echo);
        EXPECT_TRUE(first != std::string::npos &&
                    shown.find(c.echo, first + 1) == std::string::npos)
            << "shown: " << testing::PrintToString(shown);
        // and where it was typed, in the order typed: on the first row, ahead of the Enter, after
        // the key typed first where the terminal echoed it (before the child took the terminal)
        std::string all = terminal.Shown();
        PseudoTerminal::Screen screen = PseudoTerminal::ScreenAfter(all);
        EXPECT_EQ(screen.rows[0], (all.rfind("k", 0) == 0 ? "k" : "") + std::string(c.line))
            << "shown: " << testing::PrintToString(all);
        EXPECT_TRUE(terminal.SettingsAsBefore());
    }
}

// --- Writes -------------------------------------------------------------------------------------
// What a child run in a process of its own reports through a pipe (its standard output is the
// test's to choose).
std::string ReportOfChild(const std::function<std::string()>& work) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string report = work();
        if (write(ends[1], report.data(), report.size()) < 0) _exit(2);
        _exit(0);
    }
    close(ends[1]);
    std::string report;
    char b[256];
    for (ssize_t n; (n = read(ends[0], b, sizeof b)) > 0;) report.append(b, static_cast<size_t>(n));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return report;
}

// What a child run in a process of its own writes to its standard output, a pipe that the test
// reads readPause milliseconds apart (a slow reader); the child ends as a program does.
std::string PipedOutput(const std::function<void()>& work, int readPause = 0) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        work();
        std::exit(0);
    }
    close(ends[1]);
    std::string piped;
    char b[4096];
    for (ssize_t n; (n = read(ends[0], b, sizeof b)) > 0; usleep(readPause * 1000))
        piped.append(b, static_cast<size_t>(n));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return piped;
}

// A screen's worth of the console's operations on the terminal: text that wraps, colours, the
// cursor moved, a clear.
void DrawAScreen() {
    SetTextAttr(0x1E);
    for (int i = 0; i < 30; ++i) {
        PutText("The quick brown fox jumps over the lazy dog, and over the next one as well: ");
        PutUnsigned(static_cast<uint32_t>(i));
        PutNewLine();
    }
    SetTextAttr(0x07);
    MoveCursor(5, 10);
    PutText("here");
    ClearConsole();
    PutText("after the clear");
}

Fault OnDescriptor(Fault f, int fd) {
    f.fd = fd;
    return f;
}

// Writes cut short: each write of at most this many bytes, from the nth write on.
Fault AtMost(size_t most, int fd, int nth = 1, int every = 1) {
    Fault f = Strike(Call::Write, 0, nth, every);
    f.most = most;
    f.fd = fd;
    return f;
}

struct WriteCase {
    const char* name;
    std::function<void(int fd)> arm;  // faults of the writes to fd
};

const WriteCase WriteCases[] = {
    {"each write takes at most three bytes", [](int fd) { faults::Arm(AtMost(3, fd)); }},
    {"every other write would block (EAGAIN)",
     [](int fd) { faults::Arm(OnDescriptor(Strike(Call::Write, EAGAIN, 1, 2), fd)); }},
    {"every other write interrupted, the others cut short",
     [](int fd) {
         faults::Arm(OnDescriptor(Strike(Call::Write, EINTR, 1, 2), fd));
         faults::Arm(AtMost(7, fd, 2, 2));
     }},
};

// The terminal shows the same bytes whatever the faults of the writes to it.
TEST(PosixFaults, WritesToTheTerminalCutShortOrRefusedLoseNothing) {
    PseudoTerminal clean;
    clean.Start(DrawAScreen);
    ASSERT_TRUE(clean.Wait().ended);
    std::string expected = clean.Shown();
    ASSERT_NE(expected.find("after the clear"), std::string::npos);
    for (const WriteCase& c : WriteCases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal;
        terminal.Start([&] {
            c.arm(1);
            DrawAScreen();
        });
        PseudoTerminal::End end = terminal.Wait();
        EXPECT_TRUE(end.ended && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
        EXPECT_EQ(terminal.Shown(), expected);
        EXPECT_TRUE(terminal.SettingsAsBefore());
    }
}

// What a terminal shows as text: the escape sequences and line breaks left out.
std::string TextShown(const std::string& shown) {
    std::string text;
    for (char c : PseudoTerminal::WithoutEscapes(shown))
        if (c != '\r' && c != '\n') text += c;
    return text;
}

std::string Pattern(size_t n) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// A file's bytes, and a redirected output's, whatever the faults of the writes.
TEST(PosixFaults, FileAndPipeWritesCutShortOrRefusedLoseNothing) {
    const std::string bytes = Pattern(100000);
    for (const WriteCase& c : WriteCases) {
        SCOPED_TRACE(c.name);
        char name[] = "/tmp/con32-faults-XXXXXX";
        int made = mkstemp(name);
        ASSERT_GE(made, 0);
        close(made);
        std::string report = ReportOfChild([&] {
            FileHandle h = FileOpenWrite(name);
            c.arm(con32::posix::FdOf(h));
            uint32_t written = FileWriteBytes(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
            FileClose(h);
            return std::to_string(written);
        });
        EXPECT_EQ(report, std::to_string(bytes.size()));
        FILE* f = std::fopen(name, "rb");
        std::string content;
        char b[4096];
        for (size_t n; f && (n = std::fread(b, 1, sizeof b, f)) > 0;) content.append(b, n);
        if (f) std::fclose(f);
        unlink(name);
        EXPECT_TRUE(content == bytes) << content.size() << " bytes of " << bytes.size();

        // PutText to a standard output that is a pipe.
        std::string piped = PipedOutput([&] {
            c.arm(1);
            PutText(bytes.c_str());
        });
        EXPECT_TRUE(piped == bytes) << piped.size() << " bytes of " << bytes.size() << " piped";
    }
}

// A terminal and a pipe that the program's output was set non-blocking on (by whoever shares
// them), and that are read slowly: their writes would block, and the output waits instead of
// losing what did not fit.
TEST(PosixFaults, OutputSetNonBlockingAndReadSlowlyLosesNothing) {
    const std::string text = Pattern(300000);
    {
        SCOPED_TRACE("a terminal");
        PseudoTerminal terminal;
        terminal.Start(
            [&] {
                fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
                PutText(text.c_str());
            },
            false, 2);
        PseudoTerminal::End end = terminal.Wait(300);
        EXPECT_TRUE(end.ended && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
        std::string shown = TextShown(terminal.Shown());
        EXPECT_TRUE(shown == text) << shown.size() << " characters shown of " << text.size();
        EXPECT_TRUE(terminal.SettingsAsBefore());
    }
    {
        SCOPED_TRACE("a pipe");
        std::string piped = PipedOutput(
            [&] {
                fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
                PutText(text.c_str());
            },
            2);
        EXPECT_TRUE(piped == text) << piped.size() << " bytes of " << text.size();
    }
}

// --- The terminal hangs up ----------------------------------------------------------------------
// A program waiting for a key or a line, its hang-up signal ignored (as nohup leaves it), when its
// terminal hangs up (its window closed: the controlling side closed), also before the program
// first looked at it, or when its reads fail with EIO (where the settings can still be put
// back): it ends as a hang-up ends a program (129), at once and without spending processor time
// meanwhile.
TEST(PosixFaults, AHungUpTerminalEndsTheProgram) {
    struct Case {
        const char* name;
        bool line;
        bool hangUp;
        bool lookedFirst;
    };
    const Case cases[] = {
        {"a key wait, the terminal hung up", false, true, true},
        {"a line read, the terminal hung up", true, true, true},
        {"a key wait, the terminal hung up before the program looked at it", false, true, false},
        {"a line read, the terminal hung up before the program looked at it", true, true, false},
        {"a key wait, its read failing with EIO", false, false, true},
        {"a line read, its read failing with EIO", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal;
        terminal.Start([&] {
            signal(SIGHUP, SIG_IGN);
            if (!c.hangUp) faults::Arm(Strike(Call::Read, EIO));
            if (c.lookedFirst) EnsureConsole();
            PseudoTerminal::Report("waits");
            for (pollfd p{0, POLLIN, 0}; !c.lookedFirst && !(p.revents & POLLHUP);) poll(&p, 1, -1);
            if (c.line) {
                char line[10];
                GetLine(line, sizeof line);
            } else {
                WaitKey();
            }
            PseudoTerminal::Report("returned");
        });
        ASSERT_EQ(terminal.NextReport(), "waits");
        if (c.hangUp) terminal.HangUp();
        else terminal.Type("x\r");
        PseudoTerminal::End end = terminal.Wait(60);
        ASSERT_TRUE(end.ended) << "still running 60 s later, after " << end.processorSeconds
                               << " s of processor time";
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 129)
            << "status " << end.status;
        EXPECT_LT(end.processorSeconds, 10.0);
        if (!c.hangUp) {
            EXPECT_TRUE(terminal.SettingsAsBefore());
        }
    }
}

// --- A full disk --------------------------------------------------------------------------------
// Writes to a file and to a redirected output on a full disk fail with Windows' ERROR_DISK_FULL
// (112), after what fitted.
TEST(PosixFaults, AFullDiskIsReportedAsOnWindows) {
    struct Case {
        const char* name;
        std::function<std::string()> run;
        const char* report;
    };
    auto fileWrite = [](std::function<void(int)> arm) {
        return [arm] {
            char name[] = "/tmp/con32-full-XXXXXX";
            int made = mkstemp(name);
            close(made);
            FileHandle h = FileOpenWrite(name);
            arm(con32::posix::FdOf(h));
            uint32_t written = FileWriteBytes(h, "0123456789abcdefghij", 20);
            uint32_t error = con32::platform::GetLastError();
            FileClose(h);
            unlink(name);
            return std::to_string(written) + " written, error " + std::to_string(error);
        };
    };
    auto outputTo = [](const char* path, bool full) {
        return [path, full] {
            int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            close(fd);
            if (full) faults::Arm(OnDescriptor(Strike(Call::Write, ENOSPC, 1, 1), 1));
            PutText("hello");
            return "error " + std::to_string(con32::platform::GetLastError());
        };
    };
    const Case cases[] = {
        {"a file, full at once", fileWrite([](int fd) {
             faults::Arm(OnDescriptor(Strike(Call::Write, ENOSPC, 1, 1), fd));
         }),
         "0 written, error 112"},
        {"a file, full after ten bytes", fileWrite([](int fd) {
             faults::Arm(AtMost(10, fd, 1, 0));
             faults::Arm(OnDescriptor(Strike(Call::Write, ENOSPC, 2, 1), fd));
         }),
         "10 written, error 112"},
        {"the standard output redirected to a file on a full disk",
         outputTo("/tmp/con32-full-output", true), "error 112"},
        {"the standard output redirected to /dev/full", outputTo("/dev/full", false), "error 112"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportOfChild(c.run), c.report);
    }
    unlink("/tmp/con32-full-output");
}

}  // namespace
