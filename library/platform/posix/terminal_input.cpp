// The terminal's input: what it sends read and decoded into key events (the console's input
// queue), the line its own editing gives, and its answer to where its cursor is. A read that a
// signal interrupts goes on, so that no key is split or lost; a terminal that has hung up ends
// the process (EndAtHangUp).
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/posix.h"
#include "platform/posix/system_calls.h"

namespace con32::posix {
namespace {

// How long the rest of an escape sequence may take before its ESC counts as the Escape key,
// and how long a terminal may take to say where its cursor is.
constexpr int SequenceWait = 50, CursorAnswerWait = 500;

// Bytes read from the terminal and not yet decoded; the first EchoedCount of them were typed
// while the terminal echoed, so they are on the screen already, and the first SignalledCount
// while Ctrl+C raised the interrupt. Room for the longest line the terminal holds.
unsigned char Bytes[4096];
size_t ByteCount, EchoedCount, SignalledCount;

// Decoded key presses, oldest first: the console's input queue.
TypedKey Keys[128];
size_t KeyCount;

// Set when the terminal once did not say where its cursor is: it is not asked again.
bool CursorSilent;
// Whether the keyboard protocol's query went out: once, with the first question where the cursor
// is, so that its answer, if any, has come when the cursor's has.
bool ProtocolAsked;

long NowMillis() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// Reads what the terminal has, waiting up to timeout milliseconds (-1: for ever) for the first
// byte; a signal that interrupts the wait leaves it the time that is left. False when nothing
// came.
bool ReadAvailable(int timeout) {
    int fd = TerminalFd();
    if (fd < 0 || ByteCount == sizeof Bytes) return false;
    long deadline = timeout > 0 ? NowMillis() + timeout : 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = sys::poll(&p, 1, timeout);
        if (ready < 0 && errno == EINTR) {
            if (timeout > 0) {
                long left = deadline - NowMillis();
                timeout = left > 0 ? static_cast<int>(left) : 0;
            }
            continue;
        }
        if (ready <= 0) return false;
        ssize_t n = sys::read(fd, Bytes + ByteCount, sizeof Bytes - ByteCount);
        if (n > 0) {
            ByteCount += static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // Taken by another reader of the terminal since the wait (or a non-blocking one).
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        EndAtHangUp();  // nothing at all, or EIO: the terminal is no longer there
    }
}

void DropBytes(size_t at, size_t n) {
    std::memmove(Bytes + at, Bytes + at + n, ByteCount - at - n);
    ByteCount -= n;
    size_t* counts[] = {&EchoedCount, &SignalledCount};
    for (size_t* count : counts)
        if (*count > at) *count -= (*count - at < n ? *count - at : n);
}

// Ctrl+C as the settings' interrupt character is, without Alt.
bool IsInterrupt(const Key& key) {
    return key.character == static_cast<char>(InterruptCharacter()) && key.character != 0 &&
           (key.controlKeyState & platform::LeftCtrlPressed) &&
           !(key.controlKeyState & (platform::LeftAltPressed | platform::RightAltPressed));
}

// Keys from the first limit bytes, as far as they are complete (all of them when final).
void Decode(bool final, size_t limit) {
    while (limit > 0 && KeyCount < sizeof Keys / sizeof Keys[0]) {
        if (size_t answer = KeyboardProtocolAnswer(Bytes, limit)) {
            NoteKeyboardProtocol();
            DropBytes(0, answer);
            limit -= answer;
            continue;
        }
        Key key;
        bool valid;
        size_t used = DecodeKey(Bytes, limit, final, &key, &valid, EraseCharacter(),
                                TerminalReader(), TerminalDialect());
        if (used == 0) return;
        // Typed while Ctrl+C raised the interrupt, and sent so that the terminal could not see it:
        // the interrupt, as the terminal would have raised it, and no key.
        bool interrupt = valid && used <= SignalledCount && IsInterrupt(key);
        if (valid && !interrupt) Keys[KeyCount++] = TypedKey{key, used <= EchoedCount};
        DropBytes(0, used);
        limit -= used;
        if (interrupt) kill(0, SIGINT);
    }
}

void Decode(bool final) { Decode(final, ByteCount); }

// Key mode. What was typed under the settings before (while a line was read, or before the
// port first took the terminal) is read at once: what the terminal echoed is marked so, and an
// Enter, which those settings turned into a line feed, is an Enter again (not Ctrl+Enter, which
// a line feed is in key mode; Ctrl+J, which came as the same byte there, is taken for Enter).
void EnterKeyMode() {
    bool echoing = TerminalEchoes(), enterAsLineFeed = TerminalTurnsEnterIntoLineFeed();
    UseKeyMode(InputSignals());
    if (!echoing && !enterAsLineFeed) return;
    size_t before = ByteCount;
    while (ReadAvailable(0)) {}
    if (enterAsLineFeed)
        for (size_t i = before; i < ByteCount; ++i)
            if (Bytes[i] == '\n') Bytes[i] = '\r';
    if (echoing) EchoedCount = ByteCount;
}

// The terminal's cursor report, ESC [ row ; column R, taken out of the bytes read from the
// byte at from on.
bool TakeCursorReport(size_t from, int* column, int* row) {
    for (size_t i = from; i + 1 < ByteCount; ++i) {
        if (Bytes[i] != 0x1B || Bytes[i + 1] != '[') continue;
        int numbers[2] = {0, 0}, which = 0;
        size_t j = i + 2;
        for (; j < ByteCount; ++j) {
            unsigned char c = Bytes[j];
            if (c >= '0' && c <= '9' && numbers[which] < 100000)
                numbers[which] = numbers[which] * 10 + (c - '0');
            else if (c == ';' && which == 0) which = 1;
            else break;
        }
        if (j < ByteCount && Bytes[j] == 'R' && which == 1 && numbers[0] > 0 && numbers[1] > 0) {
            *row = numbers[0] - 1;
            *column = numbers[1] - 1;
            DropBytes(i, j + 1 - i);
            return true;
        }
    }
    return false;
}

}  // namespace

bool GatherKeys(size_t have, bool wait) {
    if (TerminalFd() < 0) return false;
    EnterKeyMode();
    if (!ProtocolAsked && MayAskKeyboardProtocol()) {
        int column, row;
        AskCursor(&column, &row);  // with the protocol's query before it
        ProtocolAsked = true;
    }
    for (;;) {
        while (ReadAvailable(0)) {}
        Decode(false);
        if (KeyCount > have) return true;
        if (ByteCount > 0) {  // the start of a sequence: the rest comes at once or not at all
            if (!ReadAvailable(SequenceWait)) Decode(true);
            continue;
        }
        if (!wait) return false;
        ReadAvailable(-1);
    }
}

void TakeTypedWithSignals() {
    if (TerminalFd() < 0) return;
    while (ReadAvailable(0)) {}
    SignalledCount = ByteCount;
}

size_t KeysQueued() { return KeyCount; }

bool KeysPending() { return KeyCount > 0 || ByteCount > 0; }

const Key& QueuedKey(size_t at) { return Keys[at].key; }

TypedKey TakeKey(size_t at) {
    TypedKey k = Keys[at];
    std::memmove(Keys + at, Keys + at + 1, (KeyCount - at - 1) * sizeof Keys[0]);
    --KeyCount;
    return k;
}

void DropInput() {
    KeyCount = 0;
    ByteCount = 0;
    EchoedCount = 0;
    SignalledCount = 0;
    sys::tcflush(TerminalFd(), TCIFLUSH);
}

bool TerminalHasInput() {
    int waiting = 0;
    return sys::ioctl(TerminalFd(), FIONREAD, &waiting) == 0 && waiting > 0;
}

void TakeTypedAhead(const char* typed, size_t n) {
    if (n > sizeof Bytes - ByteCount) n = sizeof Bytes - ByteCount;
    std::memcpy(Bytes + ByteCount, typed, n);
    ByteCount += n;
    Decode(true);
}

size_t UnmarkEchoedKeys(char* text, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < KeyCount; ++i) {
        if (!Keys[i].echoed) continue;
        Keys[i].echoed = false;
        unsigned char c = static_cast<unsigned char>(Keys[i].key.character);
        // A key of no character: what the terminal showed for its sequence is not known.
        if (c == 0 || n == size) continue;
        text[n++] = c == '\r' ? '\n' : c >= 0x80 ? '?' : static_cast<char>(c);
    }
    return n;
}

size_t ReadTerminalLine(char* typed, size_t size) {
    int fd = TerminalFd();
    ssize_t got = ReadWaiting(fd, typed, size);
    if (got > 0) return static_cast<size_t>(got);
    // An end-of-file key (Ctrl+D) at the line's start reads as nothing too, but leaves the
    // terminal there.
    pollfd p{fd, POLLIN, 0};
    if (got < 0 || (sys::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP))) EndAtHangUp();
    return 0;
}

bool AskCursor(int* column, int* row) {
    int fd = TerminalFd(), out = ScreenFd() >= 0 ? ScreenFd() : fd;
    if (CursorSilent || fd < 0 || out < 0) return false;
    EnterKeyMode();
    // The answer is looked for only among the bytes that come after the question: those before
    // it are keys typed ahead, some of which read like an answer (Shift+F3 is ESC [1;2R).
    while (ReadAvailable(0)) {}
    size_t asked = ByteCount;
    // The keyboard protocol's query goes with the first question: a terminal answers in turn, so
    // that its answer comes before the cursor's (a terminal that knows no such query says
    // nothing to it).
    static const char Question[] = "\033[?u\033[6n";
    bool withQuery = !ProtocolAsked && MayAskKeyboardProtocol();
    ProtocolAsked = true;
    const char* question = withQuery ? Question : Question + 4;
    size_t length = withQuery ? sizeof Question - 1 : 4;
    int error;
    if (WriteAll(out, question, length, &error) != length) return false;
    long deadline = NowMillis() + CursorAnswerWait;
    for (;;) {
        if (TakeCursorReport(asked, column, row)) {
            for (size_t i = asked; withQuery && i < ByteCount; ++i)
                if (size_t answer = KeyboardProtocolAnswer(Bytes + i, ByteCount - i)) {
                    DropBytes(i, answer);
                    NoteKeyboardProtocol();
                    break;
                }
            return true;
        }
        if (ByteCount == sizeof Bytes) {  // keys typed ahead make room for the answer
            size_t before = ByteCount;
            Decode(false, asked);
            asked -= before - ByteCount;
        }
        long left = deadline - NowMillis();
        if (left <= 0 || ByteCount == sizeof Bytes) break;
        ReadAvailable(static_cast<int>(left));
    }
    CursorSilent = true;
    return false;
}

bool WaitNewKey(Key* key) {
    GatherKeys(0, false);
    if (KeyCount == sizeof Keys / sizeof Keys[0]) TakeKey(0);  // room for the new key
    size_t before = KeyCount;
    if (!GatherKeys(before, true)) return false;
    *key = TakeKey(before).key;
    return true;
}

}  // namespace con32::posix
