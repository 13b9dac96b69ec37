// The terminal's settings on a pseudo-terminal of the test's own: a program that has read keys
// (the terminal without echo, not canonical) and then ends by a signal leaves the settings as it
// found them, for every signal whose default action ends a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "con32.h"
#include "tests/posix/pseudo_terminal.h"

namespace {

// A new session whose terminal is the pseudo-terminal: a poll for a key, then the signal.
[[noreturn]] void PollThenTakeSignal(const char* terminalName, int signal) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);  // no core files from SIGQUIT, SIGSEGV and their kind
    setsid();
    int terminal = open(terminalName, O_RDWR);  // the session's terminal from now on
    dup2(terminal, 0);
    dup2(terminal, 1);
    KeyStroke key;
    PollKey(&key);
    kill(getpid(), signal);
    _exit(100);
}

// Whether the signal ends a process that does nothing about it: where i386 code is emulated,
// some real-time signals cannot be delivered at all.
bool EndsAProcess(int signal) {
    pid_t child = fork();
    if (child == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        kill(getpid(), signal);
        _exit(100);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// Runs a program for each signal, each in a process of its own that has not used the library
// before; writes what went wrong to the standard error. True when nothing did. A real-time
// signal that this system cannot deliver (where i386 code is emulated) is passed over.
bool EachSignalLeavesTheSettings(const std::vector<int>& signals) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    int watch = open(name, O_RDWR | O_NOCTTY);
    termios before;
    if (watch < 0 || tcgetattr(watch, &before) != 0) return false;
    bool all = true;
    for (int signal : signals) {
        // The programs start with each signal's default action, as a shell starts them (the
        // test's own process may have been started with some ignored).
        std::signal(signal, SIG_DFL);
        if (!EndsAProcess(signal)) {
            if (signal >= SIGRTMIN) continue;
            std::fprintf(stderr, "signal %d ends no process here\n", signal);
            all = false;
            continue;
        }
        pid_t child = fork();
        if (child == 0) PollThenTakeSignal(name, signal);
        int status = 0;
        waitpid(child, &status, 0);
        termios after;
        tcgetattr(watch, &after);
        bool kept = SameSettings(before, after);
        bool ended = WIFSIGNALED(status) && WTERMSIG(status) == signal;
        if (!kept || !ended) {
            std::fprintf(stderr, "signal %d: %s, %s\n", signal,
                         ended ? "ended by it" : "not ended by it",
                         kept ? "settings kept" : "settings changed");
            all = false;
        }
        tcsetattr(watch, TCSANOW, &before);
        tcflush(master, TCIFLUSH);  // what the program wrote
    }
    return all;
}

TEST(PosixTerminal, EverySignalThatEndsAProgramLeavesTheSettingsAsTheyWere) {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,   SIGTRAP,   SIGABRT,
                                SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,  SIGUSR2,   SIGPIPE,
                                SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,  SIGVTALRM, SIGPROF,
                                SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    // In a new process (the library looks at the terminal once a process), which forks each
    // program from a state that has not used the library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(EachSignalLeavesTheSettings(signals) ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

// What a program's text sends to a pseudo-terminal of the test's own, 10 columns wide, whose
// output turns LF into CR LF or not: the bytes the terminal gets, without escape sequences (the
// question where the cursor is is answered: the first row's start).
std::string BytesSentFor(const char* text, bool onlcr) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
    const char* name = ptsname(master);
    int slave = open(name, O_RDWR | O_NOCTTY);
    termios settings;
    tcgetattr(slave, &settings);
    settings.c_oflag |= OPOST;
    settings.c_oflag = onlcr ? (settings.c_oflag | ONLCR) : (settings.c_oflag & ~ONLCR);
    tcsetattr(slave, TCSANOW, &settings);
    winsize size{};
    size.ws_col = 10;
    size.ws_row = 5;
    ioctl(slave, TIOCSWINSZ, &size);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        int terminal = open(name, O_RDWR);
        dup2(terminal, 0);
        dup2(terminal, 1);
        PutText(text);
        _exit(0);
    }
    close(slave);
    std::string sent;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        char b[256];
        ssize_t n = read(master, b, sizeof b);
        if (n <= 0) break;  // the program has ended and closed the terminal
        sent.append(b, static_cast<size_t>(n));
        size_t question = sent.find("\033[6n");
        if (question != std::string::npos) {
            sent.erase(question, 4);
            write(master, "\033[1;1R", 6);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    // The text and its controls alone: the escape sequences (colours, the keypad's modes that
    // the question's answer is read in) go.
    return PseudoTerminal::WithoutEscapes(sent);
}

// A line break reaches the terminal as CR LF, as a Windows console's own line break is drawn,
// whether the terminal's output adds the CR to a LF or not: a CR just before the LF is not sent
// again, nor one of the port's own. A row just full ends at once, and a CR alone stays.
TEST(PosixTerminal, SendsEachLineBreakAsOneCrLf) {
    struct Case {
        const char* text;
        const char* sent;
    };
    const Case cases[] = {
        {"ab\r\ncd\r\n", "ab\r\ncd\r\n"},
        {"ab\ncd", "ab\r\ncd"},
        {"0123456789\r\nx", "0123456789\r\n\r\nx"},  // a full row, then the break
        {"ab\rc", "ab\rc"},
        {"ab\r", "ab\r"},
    };
    for (bool onlcr : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (onlcr ? "onlcr " : "-onlcr ")
                                            << testing::PrintToString(std::string(c.text)));
            EXPECT_EQ(testing::PrintToString(BytesSentFor(c.text, onlcr)),
                      testing::PrintToString(std::string(c.sent)));
        }
}

// A key typed at any moment after the program has started is not lost: before its first output,
// while it asks the terminal where the cursor is and which keyboard protocol it speaks (TERM names
// an xterm, so that every mode of the keys is asked for at the start), and after its prompt. Each
// is typed with nothing typed before it, so that no poll drops it as typed ahead.
TEST(PosixTerminal, AKeyTypedAtAnyMomentOfTheStartIsKept) {
    setenv("TERM", "xterm-256color", 1);
    for (int delay : {0, 1, 2, 5, 10, 20, 50, 100}) {
        for (const char* typed : {"\xc3\xa9", "a", "\033OP", "\r"}) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(typed))
                                            << " after " << delay << " ms");
            PseudoTerminal terminal;
            terminal.Start(
                [] {
                    PutText("Key? ");
                    KeyStroke key;
                    while (!PollKey(&key)) PauseMillis(10);
                    char b[16];
                    std::snprintf(b, sizeof b, "%02X %02X %04X",
                                  static_cast<uint8_t>(key.character), key.scanCode,
                                  key.virtualKey);
                    PseudoTerminal::Report(b);
                },
                true);
            usleep(static_cast<useconds_t>(delay) * 1000);
            terminal.Type(typed);
            std::string want = typed[0] == 'a'      ? "61 1E 0041"
                               : typed[0] == '\033' ? "00 3B 0070"
                               : typed[0] == '\r'   ? "0D 1C 000D"  // Enter, not Ctrl+Enter
                                                    : "82 00 00E7";
            EXPECT_EQ(terminal.NextReport(5), want);
            PseudoTerminal::End end = terminal.Wait(5);
            EXPECT_TRUE(end.ended);
            EXPECT_TRUE(terminal.SettingsAsBefore());
        }
    }
}

// Each mode the port asks for while keys are read is put back as often as it was asked for, also
// across a stop and a continue (SIGTSTP, which the port takes to put the terminal back, then
// SIGCONT): xterm keeps one saved value of the modes the port saves, and a terminal's stack of
// keyboard flags would keep a push that was never popped.
TEST(PosixTerminal, AStopAndAContinueLeaveTheKeyModesBalanced) {
    setenv("TERM", "xterm", 1);
    PseudoTerminal terminal;
    terminal.Start(
        [] {
            PutText("Key? ");
            KeyStroke key;
            bool got = PollKey(&key);  // key mode from here on
            PseudoTerminal::Report(std::to_string(getpid()));
            while (!got) {
                PauseMillis(10);
                got = PollKey(&key);
            }
            PseudoTerminal::Report("key");
        },
        true);
    pid_t child = static_cast<pid_t>(std::stol(terminal.NextReport()));
    kill(child, SIGTSTP);
    usleep(200 * 1000);
    kill(child, SIGCONT);
    usleep(200 * 1000);
    terminal.Type("a");
    EXPECT_EQ(terminal.NextReport(), "key");
    PseudoTerminal::End end = terminal.Wait();
    EXPECT_TRUE(end.ended && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
    std::string shown = terminal.Shown();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = shown.find(what); at != std::string::npos; at = shown.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_GE(count("\033[?1035;1036s"), 2u) << "the modes were not asked for again after the stop";
    EXPECT_EQ(count("\033[?1035;1036s"), count("\033[?1035;1036r")) << "xterm's saved modes";
    EXPECT_EQ(count("\033[>4;2m"), count("\033[>4m")) << "modifyOtherKeys";
    EXPECT_TRUE(terminal.SettingsAsBefore());
}

}  // namespace
