// The console's input: its modes, its input events and typed lines. Input records have the
// system's layout and go to it as they are.
#include <cstddef>

#include "platform/win32/win32.h"

namespace con32::platform {
namespace {

template <typename Ours, typename Theirs>
constexpr bool SameShape() {
    return sizeof(Ours) == sizeof(Theirs) && alignof(Ours) == alignof(Theirs);
}
static_assert(SameShape<InputRecord, INPUT_RECORD>() &&
              offsetof(InputRecord, key) == offsetof(INPUT_RECORD, Event));
static_assert(SameShape<KeyEvent, KEY_EVENT_RECORD>() &&
              offsetof(KeyEvent, repeatCount) == offsetof(KEY_EVENT_RECORD, wRepeatCount) &&
              offsetof(KeyEvent, virtualKeyCode) == offsetof(KEY_EVENT_RECORD, wVirtualKeyCode) &&
              offsetof(KeyEvent, virtualScanCode) == offsetof(KEY_EVENT_RECORD, wVirtualScanCode) &&
              offsetof(KeyEvent, asciiChar) == offsetof(KEY_EVENT_RECORD, uChar) &&
              offsetof(KeyEvent, controlKeyState) == offsetof(KEY_EVENT_RECORD, dwControlKeyState));

}  // namespace

// The counts are cleared first: the system may leave them as they were when a call fails.
int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    return ::ReadConsoleA(in, buffer, size, Count(read), nullptr);
}

int GetConsoleMode(Handle h, uint32_t* mode) { return ::GetConsoleMode(h, Count(mode)); }

int SetConsoleMode(Handle h, uint32_t mode) { return ::SetConsoleMode(h, mode); }

int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    return ::PeekConsoleInputA(in, reinterpret_cast<INPUT_RECORD*>(record), length, Count(count));
}

int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    return ::ReadConsoleInputA(in, reinterpret_cast<INPUT_RECORD*>(record), length, Count(count));
}

int FlushConsoleInputBuffer(Handle in) { return ::FlushConsoleInputBuffer(in); }

}  // namespace con32::platform
