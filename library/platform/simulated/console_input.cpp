// The simulated console's input: its modes, the queue of input events, keys that arrive at a
// set time, and the console's own line editing.
#include <algorithm>
#include <cstring>

#include "platform/simulated/state.h"

namespace sim::model {
namespace {

bool IsKeyPress(const InputRecord& r) {
    return r.eventType == platform::KeyEventType && (r.key.keyDown & 1);
}

// The console's line editing: takes the key presses of one finished line from the queue (with
// echo when the mode asks for it) into the held line, ending it with CR LF. False when the
// queue holds no finished line; a real console would wait.
bool CookLine() {
    Input& in = M().input;
    auto enter = std::find_if(in.events.begin(), in.events.end(), [](const InputRecord& r) {
        return IsKeyPress(r) && r.key.asciiChar == '\r';
    });
    if (enter == in.events.end()) return false;
    std::string line;
    for (auto it = in.events.begin(); it != enter; ++it) {
        if (!IsKeyPress(*it) || !it->key.asciiChar) continue;
        if (it->key.asciiChar != '\b') line += it->key.asciiChar;
        else if (!line.empty()) line.pop_back();  // Backspace edits the line
    }
    in.events.erase(in.events.begin(), enter + 1);
    if (in.mode & platform::ModeEchoInput) {
        for (char c : line) Show(c);
        Show('\r');
        Show('\n');
    }
    in.heldLine += line + "\r\n";
    return true;
}

// Raw reading: the character of the next key press in the queue.
bool TakeRawChar(char* c) {
    Input& in = M().input;
    while (!in.events.empty()) {
        InputRecord r = in.events.front();
        in.events.pop_front();
        if (IsKeyPress(r) && r.key.asciiChar) {
            *c = r.key.asciiChar;
            return true;
        }
    }
    return false;
}

InputRecord KeyRecord(bool down, uint16_t virtualKey, uint16_t scanCode, char character,
                      uint32_t controlKeyState) {
    InputRecord r{};
    r.eventType = platform::KeyEventType;
    r.key.keyDown = down;
    r.key.repeatCount = 1;
    r.key.virtualKeyCode = virtualKey;
    r.key.virtualScanCode = scanCode;
    r.key.asciiChar = character;
    r.key.controlKeyState = controlKeyState;
    return r;
}

}  // namespace

void DeliverTimedKeys() {
    Input& in = M().input;
    while (!in.timedKeys.empty() && in.timedKeys.front().at <= M().clock.elapsed) {
        in.events.push_back(in.timedKeys.front().record);
        in.timedKeys.pop_front();
        NoteInput();
    }
}

}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    if (Call("ReadConsoleA", HandleName(in) + "," + Dec(size))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    if (size == 0) return 1;
    DeliverTimedKeys();
    Input& input = M().input;
    char* out = static_cast<char*>(buffer);
    uint32_t n = 0;
    if (input.heldLine.empty() && (input.mode & ModeLineInput) && !CookLine())
        return 1;  // nothing typed: a real console would wait
    if (!input.heldLine.empty()) {
        // What the console holds of a line goes out first, in any mode, as much as fits, and
        // nothing else with it.
        n = static_cast<uint32_t>(std::min<size_t>(size, input.heldLine.size()));
        std::memcpy(out, input.heldLine.data(), n);
        input.heldLine.erase(0, n);
    } else {
        char c;
        while (n < size && TakeRawChar(&c)) out[n++] = c;
    }
    *read = n;
    if (n) NoteInput();
    return 1;
}

int GetConsoleMode(Handle h, uint32_t* mode) {
    if (Call("GetConsoleMode", HandleName(h))) return 0;
    if (IsConsoleIn(h)) *mode = M().input.mode;
    else if (IsConsoleOut(h)) *mode = DefaultOutputMode;
    else {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    return 1;
}

int SetConsoleMode(Handle h, uint32_t mode) {
    if (Call("SetConsoleMode", HandleName(h) + "," + Hex(mode))) return 0;
    if (!IsConsoleIn(h)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    M().input.mode = mode;
    return 1;
}

int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    if (Call("PeekConsoleInputA", HandleName(in) + "," + Dec(length))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    DeliverTimedKeys();
    const auto& events = M().input.events;
    while (*count < length && *count < events.size()) {
        record[*count] = events[*count];
        ++*count;
    }
    return 1;
}

int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    if (Call("ReadConsoleInputA", HandleName(in) + "," + Dec(length))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    DeliverTimedKeys();
    auto& events = M().input.events;
    if (events.empty()) throw sim::Hung{};  // a real console would wait for an event
    while (*count < length && !events.empty()) {
        record[(*count)++] = events.front();
        events.pop_front();
    }
    if (*count) NoteInput();
    return 1;
}

int FlushConsoleInputBuffer(Handle in) {
    if (Call("FlushConsoleInputBuffer", HandleName(in))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    M().input.events.clear();
    return 1;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

uint32_t InputMode() { return M().input.mode; }
void SetInputMode(uint32_t mode) { M().input.mode = mode; }

void PushEvent(const platform::InputRecord& record) {
    M().input.events.push_back(record);
    model::NoteInput();
}

void PushKey(uint16_t virtualKey, uint16_t scanCode, char character, uint32_t controlKeyState,
             bool withRelease) {
    PushEvent(model::KeyRecord(true, virtualKey, scanCode, character, controlKeyState));
    if (withRelease)
        PushEvent(model::KeyRecord(false, virtualKey, scanCode, character, controlKeyState));
}

void TypeLine(const std::string& text) {
    for (char c : text) {
        uint16_t vk = static_cast<uint16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
        PushKey(vk, 0, c, 0, true);
    }
    PushKey(platform::VkReturn, 0x1C, '\r', 0, true);
}

size_t PendingEvents() { return M().input.events.size(); }
std::string HeldLine() { return M().input.heldLine; }

void PushKeyAt(uint64_t atMillis, uint16_t virtualKey, uint16_t scanCode, char character,
               uint32_t controlKeyState) {
    auto& keys = M().input.timedKeys;
    model::TimedKey k{atMillis,
                      model::KeyRecord(true, virtualKey, scanCode, character, controlKeyState)};
    auto it = std::upper_bound(
        keys.begin(), keys.end(), k,
        [](const model::TimedKey& a, const model::TimedKey& b) { return a.at < b.at; });
    keys.insert(it, k);
    model::NoteInput();
}

}  // namespace sim
