// The console's input on a terminal: its input modes, key events from the terminal's input queue
// (terminal_input.cpp), and typed lines read in the terminal's canonical mode, held for the
// reads that take them.
#include <cstring>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

uint32_t InputMode = platform::DefaultInputMode;

// The rest of a typed line that a read did not take, CR LF included, for the next reads.
char Held[4096 + 2];
size_t HeldStart, HeldEnd;

bool IsConsoleInput(platform::Handle h) { return FdOf(h) == 0 && InputIsTerminal(); }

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
        SetError(platform::ErrorInvalidHandle);
        return 0;
    }
    if (length > 0 && GatherKeys(0, read)) {
        ToRecord(read ? TakeKey(0).key : QueuedKey(0), record);
        *count = 1;
    }
    return 1;
}

// A line typed at the terminal into Held: first what was typed ahead while keys were read (the
// port echoes it), then the rest in canonical mode (the terminal edits and echoes it). Once the
// port has taken a key of the line, it reads the rest as keys too: the terminal's editing would
// not know what came before (a Backspace would erase nothing).
void ReadLine() {
    char line[sizeof Held - 2];
    char typed[4096];
    size_t n = 0, got = 0;
    bool echo = (InputMode & platform::ModeEchoInput) != 0, ended = false, tookKeys = false,
         lineRead = false;
    for (;;) {
        if (!TerminalEchoes()) GatherKeys(0, false);
        while (KeysQueued() > 0 && !ended) {
            TypedKey typedKey = TakeKey(0);
            char c = typedKey.key.character;
            bool show = echo && !typedKey.echoed;
            tookKeys = true;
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
        // Where the line begins, known before the terminal may echo any of it (the question
        // where the cursor is reads keys typed ahead with its answer).
        if (echo && !TerminalEchoes()) PrepareScreen();
        // Bytes read meanwhile and not yet decoded (a question to the terminal, where the echo
        // first looked for the cursor, read them with its answer) are keys typed ahead too.
        if (KeysPending()) continue;
        if (tookKeys) {
            GatherKeys(0, true);
            continue;
        }
        UseLineMode(echo, InputSignals());
        if (!TerminalHasInput()) break;
        // A line waits at once: keys that came after the last look and before the switch, which
        // the terminal did not echo and hands on as a line of their own, with no line feed at its
        // end (an Enter among them came as a carriage return); or a whole line typed since the
        // switch, which the terminal echoed, its Enter a line feed. The first are taken as typed
        // ahead, in key mode again, so that they show as Windows shows them; the second is the
        // line.
        got = ReadTerminalLine(typed, sizeof typed);
        lineRead = got == 0 || typed[got - 1] == '\n';
        if (lineRead) break;
        TakeTypedAhead(typed, got);
        // What came after them the terminal echoed as it came, where they belong: the port
        // shows it again after them, over the terminal's echo.
        GatherKeys(0, false);
        char shown[sizeof typed];
        size_t again = UnmarkEchoedKeys(shown, sizeof shown);
        if (echo && again > 0) EchoAgainFromItsStart(shown, again);
    }
    if (!ended) {
        if (!lineRead) got = ReadTerminalLine(typed, sizeof typed);
        size_t length = got;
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

bool InputSignals() { return (InputMode & platform::ModeProcessedInput) != 0; }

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
        posix::UseSignals(posix::InputSignals());  // Ctrl+C as the new mode says, from now on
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
    posix::DropInput();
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
        while (n == 0 && posix::GatherKeys(0, true))
            while (posix::KeysQueued() > 0 && n < size) {
                char c = posix::TakeKey(0).key.character;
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
