// A program of a test's own on a pseudo-terminal of the test's own. Its work runs in a child in
// a new session, whose terminal (standard input and output) the pseudo-terminal is, as in a shell;
// the child tells the test what it got through a pipe (Report). The test plays the terminal: it
// types, keeps all that is shown (answering each question where the cursor is), hangs up, and
// looks at the terminal's settings once the child has ended.
#ifndef CON32_TESTS_POSIX_PSEUDO_TERMINAL_H
#define CON32_TESTS_POSIX_PSEUDO_TERMINAL_H

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Starts work in the child, which then ends as a program returning from main does (exit 0).
    // The child keeps the terminal's controlling side (typing into it: Type) only where asked,
    // since a hang-up comes when its last holder closes it. readPause: the test takes what is
    // shown this many milliseconds apart, a slow terminal.
    void Start(const std::function<void()>& work, bool keepTerminal = false, int readPause = 0);

    // In the child: one line to the test. And what types at the terminal from inside the child.
    static void Report(const std::string& line);
    static void TypeFromChild(const std::string& bytes);

    // In the test: types bytes; the next line the child reported ("" when none came in time).
    void Type(const std::string& bytes);
    std::string NextReport(int seconds = 60);
    // All the child has shown so far.
    std::string Shown();
    // Closes the terminal's controlling side: the terminal hangs up.
    void HangUp();

    struct End {
        bool ended;  // false: still running after the time given, then killed
        int status;  // as waitpid gives it
        double processorSeconds;
    };
    End Wait(int seconds = 60);
    // Whether the terminal's settings are what they were before the child began.
    bool SettingsAsBefore();

    // What the terminal was sent, without its escape sequences (colours, the cursor's moves,
    // modes, questions).
    static std::string WithoutEscapes(const std::string& sent);
    // The screen, its rows from the top, after what the terminal was sent (from the top left): the
    // characters, CR, LF, Backspace and the cursor's moves to a row and column (ESC [ row ; column
    // H); other escape sequences move nothing. A row is as long as what was written on it.
    struct Screen {
        std::vector<std::string> rows;
        size_t row, column;  // the cursor
    };
    static Screen ScreenAfter(const std::string& sent);

private:
    void ReadShown(int pause);
    void StopReading();

    int master_ = -1, watch_ = -1, reports_[2] = {-1, -1};
    std::string name_, reported_;
    termios before_{};
    pid_t child_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex shownLock_;
    std::string shown_;
};

#endif
