// The pseudo-terminal of a test's own program (pseudo_terminal.h).
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The child's ends: where it reports, and the terminal's controlling side where it kept it.
int ChildReports = -1, ChildMaster = -1;

// Compares the fields one by one, because a comparison of the whole structures' memory would also
// take in any padding between them.
bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal. The other
    // side can be opened only after grantpt and unlockpt.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    name_ = ptsname(master_);
    // The test's own hold on the terminal, through which it reads the settings.
    watch_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    // The settings are saved before any child runs; SettingsAsBefore compares with these.
    if (watch_ < 0 || ioctl(watch_, TIOCSWINSZ, &size) != 0 || tcgetattr(watch_, &before_) != 0)
        std::abort();
    if (pipe2(reports_, O_CLOEXEC) != 0) std::abort();
}

// The reader thread is joined before the descriptors close, as it polls master_. A child that Wait
// has not collected is killed and reaped here; descriptors already given up are -1 and skipped.
PseudoTerminal::~PseudoTerminal() {
    StopReading();
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, watch_, reports_[0], reports_[1]})
        if (fd >= 0) close(fd);
}

// Forks a child that runs the work with the terminal as its standard input and output, then starts
// the thread that collects what it shows. Standard error stays the test's.
void PseudoTerminal::Start(const std::function<void()>& work, bool keepTerminal, int readPause) {
    std::fflush(nullptr);  // nothing of the test's own for the child's exit to write out
    child_ = fork();
    if (child_ < 0) std::abort();
    if (child_ == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        // A new session has no controlling terminal, so the open that follows, without O_NOCTTY,
        // can make this one its terminal.
        setsid();
        int terminal = open(name_.c_str(), O_RDWR);  // the session's terminal from now on
        dup2(terminal, 0);
        dup2(terminal, 1);
        close(terminal);
        close(watch_);
        close(reports_[0]);
        ChildReports = reports_[1];
        // TypeFromChild needs this side in the child. Otherwise it is closed, since a copy left
        // open there would keep HangUp from hanging up the terminal.
        if (keepTerminal) ChildMaster = master_;
        else close(master_);
        work();
        std::exit(0);
    }
    // With the parent's writing end closed, NextReport reads an end of file once the child's end
    // is gone, rather than waiting out its time.
    close(reports_[1]);
    reports_[1] = -1;
    reader_ = std::thread([this, readPause] { ReadShown(readPause); });
}

void PseudoTerminal::Report(const std::string& line) {
    std::string l = line + "\n";
    if (write(ChildReports, l.data(), l.size()) < 0) std::abort();
}

// Works only in a child started with keepTerminal; otherwise ChildMaster is still -1, the write
// fails and the child aborts.
void PseudoTerminal::TypeFromChild(const std::string& bytes) {
    if (write(ChildMaster, bytes.data(), bytes.size()) < 0) std::abort();
}

void PseudoTerminal::Type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) std::abort();
}

// Returns one line without its newline and keeps what follows for the next call: of "a\nb" it
// returns "a" and leaves "b" until its newline comes. An empty result means the time ran out, the
// pipe ended or the line itself was empty.
std::string PseudoTerminal::NextReport(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        size_t end = reported_.find('\n');
        if (end != std::string::npos) {
            std::string line = reported_.substr(0, end);
            reported_.erase(0, end + 1);
            return line;
        }
        // Taken anew on each round, so a line that arrives in pieces does not extend the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return "";
        pollfd p{reports_[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return "";
        char b[256];
        ssize_t n = read(reports_[0], b, sizeof b);
        if (n <= 0) return "";  // the child has ended
        reported_.append(b, static_cast<size_t>(n));
    }
}

std::string PseudoTerminal::Shown() {
    std::lock_guard<std::mutex> lock(shownLock_);
    return shown_;
}

// The reader must stop first, because it uses master_; the -1 keeps the destructor from closing
// the descriptor a second time.
void PseudoTerminal::HangUp() {
    StopReading();
    close(master_);
    master_ = -1;
}

// Asks every 20 ms whether the child has ended. Past the deadline it kills the child and reaps it:
// ended stays false and the status is that of the collected child.
PseudoTerminal::End PseudoTerminal::Wait(int seconds) {
    End end{false, 0, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    rusage usage{};
    for (;;) {
        pid_t done = wait4(child_, &end.status, WNOHANG, &usage);
        if (done == child_) {
            end.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child_, SIGKILL);
            wait4(child_, &end.status, 0, &usage);
            break;
        }
        usleep(20000);
    }
    // The process is reaped and its number may be used again, so the destructor must not signal
    // it.
    child_ = -1;
    end.processorSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // What the child wrote last may still be on its way: taken until the terminal is quiet.
    for (size_t seen = Shown().size();;) {
        // Two looks 300 ms apart with the same size count as quiet; the reader thread is still
        // running and adds to the text meanwhile.
        usleep(300000);
        size_t now = Shown().size();
        if (now == seen) break;
        seen = now;
    }
    StopReading();
    return end;
}

bool PseudoTerminal::SettingsAsBefore() {
    termios now{};
    return tcgetattr(watch_, &now) == 0 && SameSettings(before_, now);
}

std::string PseudoTerminal::WithoutEscapes(const std::string& sent) {
    std::string plain;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] != '\033') {
            plain += sent[i];
            continue;
        }
        // Skips the parameters up to the final byte, 0x40 to 0x7E, which the loop's own step then
        // passes: "\033[31mA" leaves "A".
        if (i + 1 < sent.size() && sent[i + 1] == '[') {
            i += 2;
            while (i < sent.size() && (sent[i] < 0x40 || sent[i] > 0x7E)) ++i;
        } else {
            ++i;  // ESC = and ESC >
        }
    }
    return plain;
}

// Replays the output on rows that grow as needed, with row and column counted from 0. There is no
// wrapping at the width, and each byte takes one column.
PseudoTerminal::Screen PseudoTerminal::ScreenAfter(const std::string& sent) {
    std::vector<std::string> rows(1);
    size_t row = 0, column = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        char c = sent[i];
        if (c == '\033' && i + 1 < sent.size() && sent[i + 1] == '[') {
            size_t start = i + 2;
            for (i = start; i < sent.size() && (sent[i] < 0x40 || sent[i] > 0x7E); ++i) {}
            int r = 0, k = 0;
            // Only a cursor move with both numbers is carried out: "\033[3;5H" gives row 2, column
            // 4. Other sequences are skipped without effect.
            if (i < sent.size() && sent[i] == 'H' &&
                std::sscanf(sent.substr(start, i - start).c_str(), "%d;%d", &r, &k) == 2 && r > 0 &&
                k > 0) {
                row = static_cast<size_t>(r - 1);
                column = static_cast<size_t>(k - 1);
            }
            continue;
        }
        if (c == '\033') {
            ++i;  // ESC = and ESC >
            continue;
        }
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            // A line feed keeps the column; going back to the row's start takes a carriage return.
            ++row;
        } else if (c == '\b') {
            if (column > 0) --column;
        } else {
            if (rows.size() <= row) rows.resize(row + 1);
            // Fills the gap with spaces when the cursor was moved past the row's end.
            if (rows[row].size() <= column) rows[row].resize(column + 1, ' ');
            rows[row][column++] = c;
        }
        if (rows.size() <= row) rows.resize(row + 1);
    }
    return Screen{rows, row, column};
}

// Keeps what the child shows, and answers its questions where the cursor is, as a terminal that
// showed it would (a screen with no end to its rows' length). Told to stop, it keeps what the
// terminal still holds first.
void PseudoTerminal::ReadShown(int pause) {
    size_t answered = 0;
    for (;;) {
        // Read once, before the poll, so a stop that arrives during this round takes effect in the
        // next. From then on the poll does not wait, and the loop ends when nothing is left to
        // read.
        bool last = stop_;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, last ? 0 : 20) <= 0) {
            if (last) break;
            continue;
        }
        char b[512];
        ssize_t n = read(master_, b, sizeof b);
        if (n <= 0) {
            if (last) break;
            usleep(20000);  // no child on the terminal now
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(shownLock_);
            shown_.append(b, static_cast<size_t>(n));
            // Searching from answered on the whole text finds a question split over two reads and
            // answers none twice. After "ab", the cursor is at row 0, column 2, and the answer is
            // "\033[1;3R", counted from 1.
            for (size_t q; (q = shown_.find("\033[6n", answered)) != std::string::npos;) {
                answered = q + 4;
                Screen screen = ScreenAfter(shown_.substr(0, q));
                char answer[48];
                int length = std::snprintf(answer, sizeof answer, "\033[%zu;%zuR", screen.row + 1,
                                           screen.column + 1);
                if (write(master_, answer, static_cast<size_t>(length)) < 0) break;
            }
        }
        // A pause slows the reading, so the terminal's buffer can fill up while the child writes.
        if (pause > 0) usleep(pause * 1000);
    }
}

// May be called repeatedly: without a running thread it returns at once. The flag is lowered only
// after the join, or the thread could miss it.
void PseudoTerminal::StopReading() {
    if (!reader_.joinable()) return;
    stop_ = true;
    reader_.join();
    stop_ = false;
}
