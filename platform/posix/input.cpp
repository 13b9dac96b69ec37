// The console's input on a terminal: key events decoded from what the terminal sends, typed
// lines read in the terminal's canonical mode, the console's input modes, and the terminal's
// answer to where its cursor is.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

// How long the rest of an escape sequence may take before its ESC counts as the Escape key,
// and how long a terminal may take to say where its cursor is.
constexpr int SequenceWait = 50, CursorAnswerWait = 500;

uint32_t InputMode = platform::DefaultInputMode;

// Bytes read from the terminal and not yet decoded; the first EchoedCount of them were typed
// while the terminal echoed, so they are on the screen already.
unsigned char Bytes[512];
size_t ByteCount, EchoedCount;

// Decoded key presses, oldest first: the console's input queue.
struct Event { Key key; bool echoed; };
Event Events[128];
size_t EventCount;

// The rest of a typed line that a read did not take, CR LF included, for the next reads.
char Held[4096 + 2];
size_t HeldStart, HeldEnd;

// Cleared when the terminal once did not say where its cursor is: it is not asked again.
bool CursorAnswers = true;
// Set when the terminal has gone (hung up): nothing more will come.
bool TerminalGone;

bool Signals() { return (InputMode & platform::ModeProcessedInput) != 0; }

bool IsConsoleInput(platform::Handle h) { return FdOf(h) == 0 && InputIsTerminal(); }

long NowMillis() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// Reads what the terminal has, waiting up to timeout milliseconds (-1: for ever) for the first
// byte. False when nothing came.
bool ReadAvailable(int timeout) {
    int fd = TerminalFd();
    if (fd < 0 || TerminalGone || ByteCount == sizeof Bytes) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, timeout);
    if (ready <= 0) return false;
    ssize_t n = read(fd, Bytes + ByteCount, sizeof Bytes - ByteCount);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) TerminalGone = true;
        return false;
    }
    ByteCount += static_cast<size_t>(n);
    return true;
}

void DropBytes(size_t at, size_t n) {
    std::memmove(Bytes + at, Bytes + at + n, ByteCount - at - n);
    ByteCount -= n;
    if (EchoedCount > at) EchoedCount -= (EchoedCount - at < n ? EchoedCount - at : n);
}

// Keys from the first limit bytes, as far as they are complete (all of them when final).
void Decode(bool final, size_t limit) {
    while (limit > 0 && EventCount < sizeof Events / sizeof Events[0]) {
        Key key;
        bool valid;
        size_t used = DecodeKey(Bytes, limit, final, &key, &valid, EraseCharacter(), TerminalReader());
        if (used == 0) return;
        if (valid) Events[EventCount++] = Event{key, used <= EchoedCount};
        DropBytes(0, used);
        limit -= used;
    }
}

void Decode(bool final) { Decode(final, ByteCount); }

Event TakeEvent(size_t at) {
    Event e = Events[at];
    std::memmove(Events + at, Events + at + 1, (EventCount - at - 1) * sizeof Events[0]);
    --EventCount;
    return e;
}

// Key mode; what the terminal echoed while it read lines is read at once and marked so.
void EnterKeyMode() {
    bool echoing = TerminalEchoes();
    UseKeyMode(Signals());
    if (echoing) {
        while (ReadAvailable(0)) {
        }
        EchoedCount = ByteCount;
    }
}

// Decodes until more than have events are queued; false when none came without waiting (or,
// when waiting, when the terminal has gone).
bool Gather(size_t have, bool wait) {
    if (TerminalFd() < 0) return false;
    EnterKeyMode();
    for (;;) {
        while (ReadAvailable(0)) {
        }
        Decode(false);
        if (EventCount > have) return true;
        if (ByteCount > 0) {  // the start of a sequence: the rest comes at once or not at all
            if (!ReadAvailable(SequenceWait)) Decode(true);
            continue;
        }
        if (!wait || TerminalGone) return false;
        ReadAvailable(-1);
    }
}

void ToRecord(const Key& key, platform::InputRecord* record) {
    *record = platform::InputRecord{};
    record->eventType = platform::KeyEventType;
    record->key.keyDown = 1;
    record->key.repeatCount = 1;
    record->key.virtualKeyCode = key.virtualKey;
    record->key.virtualScanCode = key.scanCode;
    record->key.asciiChar = key.character;
    record->key.controlKeyState = key.controlKeyState;
}

// The oldest key event, copied (a peek, which never waits) or moved (a read, which waits).
int TakeRecord(platform::Handle in, platform::InputRecord* record, uint32_t length, uint32_t* count,
               bool read) {
    *count = 0;
    if (!IsConsoleInput(in)) {
        SetError(ErrorInvalidHandle);
        return 0;
    }
    if (length > 0 && Gather(0, read)) {
        ToRecord(read ? TakeEvent(0).key : Events[0].key, record);
        *count = 1;
    }
    return 1;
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
            if (c >= '0' && c <= '9' && numbers[which] < 100000) numbers[which] = numbers[which] * 10 + (c - '0');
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

// A line typed at the terminal into Held: first what was typed ahead while keys were read (the
// port echoes it), then the rest in canonical mode (the terminal edits and echoes it).
void ReadLine() {
    char line[sizeof Held - 2];
    size_t n = 0;
    bool echo = (InputMode & platform::ModeEchoInput) != 0, ended = false;
    for (;;) {
        if (!TerminalEchoes()) Gather(0, false);
        while (EventCount > 0 && !ended) {
            Event e = TakeEvent(0);
            char c = e.key.character;
            bool show = echo && !e.echoed;
            if (c == '\r' || c == '\n') {
                ended = true;
                if (show) EchoText("\r\n", 2);
            } else if (c == '\b') {
                if (n > 0) --n;
                if (show) EchoText("\b \b", 3);
            } else if (c != 0 && n < sizeof line) {
                line[n++] = c;
                if (show) EchoText(&c, 1);
            }
        }
        if (ended) break;
        UseLineMode(echo, Signals());
        // Keys that came after the last look and before the switch were neither taken here nor
        // echoed by the terminal, which hands them on as a line of their own at once: they are
        // taken as typed ahead, in key mode again, so that they show as Windows shows them.
        int waiting = 0;
        if (ioctl(TerminalFd(), FIONREAD, &waiting) != 0 || waiting == 0) break;
        UseKeyMode(Signals());
    }
    if (!ended) {
        char typed[4096];
        ssize_t got;
        do got = read(TerminalFd(), typed, sizeof typed);
        while (got < 0 && errno == EINTR);
        size_t length = got > 0 ? static_cast<size_t>(got) : 0;
        if (echo && length > 0) NoteEcho(typed, length);
        ended = length > 0 && typed[length - 1] == '\n';
        if (ended) --length;
        // The line's characters in code page 437, read in the locale's charset; a byte that is
        // no character there was typed with Alt sent as the eighth bit, and is its key's.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(typed);
        CharacterReader read = TerminalReader();
        for (size_t i = 0; i < length;) {
            size_t used = 0;
            uint32_t codePoint = read(p + i, length - i, &used);
            if (used == 0) used = length - i, codePoint = '?';
            if (codePoint == NoCharacter) codePoint = p[i] & 0x7F;
            i += used;
            if (n < sizeof line) line[n++] = static_cast<char>(CodePage437Of(codePoint));
        }
        // The terminal echoed the line; where that left the cursor, the terminal knows.
        if (echo && got > 0) FindCursor();
    }
    std::memcpy(Held, line, n);
    if (ended) {
        Held[n++] = '\r';
        Held[n++] = '\n';
    }
    HeldStart = 0;
    HeldEnd = n;
}

}  // namespace

bool AskCursor(int* column, int* row) {
    int fd = TerminalFd(), out = ScreenFd() >= 0 ? ScreenFd() : fd;
    if (!CursorAnswers || fd < 0 || out < 0) return false;
    EnterKeyMode();
    // The answer is looked for only among the bytes that come after the question: those before
    // it are keys typed ahead, some of which read like an answer (Shift+F3 is ESC [1;2R).
    while (ReadAvailable(0)) {
    }
    size_t asked = ByteCount;
    if (!WriteAll(out, "\033[6n", 4)) return false;
    long deadline = NowMillis() + CursorAnswerWait;
    for (;;) {
        if (TakeCursorReport(asked, column, row)) return true;
        if (ByteCount == sizeof Bytes) {  // keys typed ahead make room for the answer
            size_t before = ByteCount;
            Decode(false, asked);
            asked -= before - ByteCount;
        }
        long left = deadline - NowMillis();
        if (left <= 0 || TerminalGone || ByteCount == sizeof Bytes) break;
        ReadAvailable(static_cast<int>(left));
    }
    CursorAnswers = false;
    return false;
}

bool WaitNewKey(Key* key) {
    Gather(0, false);
    if (EventCount == sizeof Events / sizeof Events[0]) TakeEvent(0);  // room for the new key
    size_t before = EventCount;
    if (!Gather(before, true)) return false;
    *key = TakeEvent(before).key;
    return true;
}

}  // namespace con32::posix

namespace con32::platform {

int GetConsoleMode(Handle h, uint32_t* mode) {
    if (posix::IsConsoleInput(h)) *mode = posix::InputMode;
    else if (posix::IsScreenHandle(h)) *mode = DefaultOutputMode;
    else {
        posix::SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    return 1;
}

int SetConsoleMode(Handle h, uint32_t mode) {
    if (posix::IsConsoleInput(h)) {
        posix::InputMode = mode;
        posix::UseSignals(posix::Signals());  // Ctrl+C as the new mode says, from now on
        return 1;
    }
    if (posix::IsScreenHandle(h)) return 1;
    posix::SetError(platform::ErrorInvalidHandle);
    return 0;
}

int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    return posix::TakeRecord(in, record, length, count, false);
}

int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    return posix::TakeRecord(in, record, length, count, true);
}

int FlushConsoleInputBuffer(Handle in) {
    if (!posix::IsConsoleInput(in)) {
        posix::SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    posix::EventCount = 0;
    posix::ByteCount = 0;
    posix::EchoedCount = 0;
    tcflush(posix::TerminalFd(), TCIFLUSH);
    return 1;
}

int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    if (!posix::IsConsoleInput(in)) {
        posix::SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    char* out = static_cast<char*>(buffer);
    if (size == 0) return 1;
    if (posix::HeldStart == posix::HeldEnd && !(posix::InputMode & ModeLineInput)) {
        // Without line input: the characters of the keys typed, at least one.
        uint32_t n = 0;
        while (n == 0 && posix::Gather(0, true))
            while (posix::EventCount > 0 && n < size) {
                char c = posix::TakeEvent(0).key.character;
                if (c != 0) out[n++] = c;
            }
        *read = n;
        return 1;
    }
    if (posix::HeldStart == posix::HeldEnd) posix::ReadLine();
    size_t n = posix::HeldEnd - posix::HeldStart;
    if (n > size) n = size;
    std::memcpy(out, posix::Held + posix::HeldStart, n);
    posix::HeldStart += n;
    *read = static_cast<uint32_t>(n);
    return 1;
}

}  // namespace con32::platform
