// Single key presses: a poll that never waits, the translation to the PC keyboard's extended
// codes, and the waits built on them.
#include "console/console_handles.h"

namespace con32 {
namespace {

constexpr uint32_t CtrlHeld = platform::LeftCtrlPressed | platform::RightCtrlPressed;
constexpr uint32_t AltHeld = platform::LeftAltPressed | platform::RightAltPressed;
constexpr uint32_t ShiftHeld = platform::ShiftPressed;
constexpr uint32_t AnyModifier = CtrlHeld | AltHeld | ShiftHeld;

// Virtual key, then the code with nothing held (or Shift), with Ctrl and with Alt; a 0 where the
// next row's virtual key would stand ends the table.
const uint8_t KeyCodeTable[16 * 4 + 1] = {
    0x25, 0x4B, 0x73, 0x4B,  // left
    0x27, 0x4D, 0x74, 0x4D,  // right
    0x26, 0x48, 0x8D, 0x48,  // up
    0x28, 0x50, 0x91, 0x50,  // down
    0x21, 0x49, 0x84, 0x49,  // page up
    0x22, 0x51, 0x76, 0x51,  // page down
    0x24, 0x47, 0x77, 0x47,  // home
    0x23, 0x4F, 0x75, 0x4F,  // end
    0x2D, 0x52, 0x92, 0x52,  // insert
    0x2E, 0x53, 0x93, 0x53,  // delete
    0x6B, 0x4E, 0x90, 0x4E,  // keypad +
    0x6D, 0x4A, 0x8E, 0x4A,  // keypad -
    0x7A, 0x85, 0x85, 0x85,  // F11
    0x7B, 0x86, 0x86, 0x86,  // F12
    0xBD, 0x0C, 0x0C, 0x82,  // main-keyboard - and _
    0xBB, 0x0D, 0x0D, 0x83,  // main-keyboard = and +
    0,
};

// Shift, Ctrl, Alt, Caps Lock, Num Lock and Scroll Lock pressed alone are never returned.
bool IsModifierKey(uint16_t virtualKey) {
    switch (virtualKey) {
    case platform::VkShift:
    case platform::VkControl:
    case platform::VkMenu:
    case platform::VkCapital:
    case platform::VkNumLock:
    case platform::VkScroll: return true;
    default: return false;
    }
}

// PollKey's event record: the peek and the read both copy the oldest event into it.
platform::InputRecord PollRecord;

// A key from standard input that is not a console: one byte, taken only when a read cannot wait
// (a disk file, or a pipe holding data). False at the end of the input and whenever a read could
// block.
bool TakeStreamByte(bool mayWait, char* byte) {
    platform::Handle in = ConsoleHandles.input;
    if (!mayWait) {
        uint32_t type = platform::GetFileType(in);
        if (type == platform::FileTypePipe) {
            uint32_t available = 0;
            if (!platform::PeekNamedPipe(in, &available) || available == 0) return false;
        } else if (type != platform::FileTypeDisk) {
            return false;
        }
    }
    uint32_t got = 0;
    return platform::ReadFile(in, byte, 1, &got) && got == 1;
}

}  // namespace

extern "C" void TranslateKey(KeyStroke* key) {
    uint32_t state = key->controlKeyState;
    uint8_t virtualKey = static_cast<uint8_t>(key->virtualKey);
    for (const uint8_t* row = KeyCodeTable; row[0] != 0; row += 4) {
        if (row[0] != virtualKey) continue;
        if (state & CtrlHeld) {
            key->scanCode = row[2];
            key->character = 0;
        } else if (state & AltHeld) {
            key->scanCode = row[3];
            key->character = 0;
        } else {
            key->scanCode = row[1];
        }
        return;
    }
    if (!(state & AnyModifier)) return;
    if (key->virtualKey >= platform::VkF1 && key->virtualKey <= platform::VkF10) {
        uint8_t raise = (state & CtrlHeld) ? 0x23 : (state & AltHeld) ? 0x2D : 0x19;
        key->scanCode = static_cast<uint8_t>(key->scanCode + raise);
        return;
    }
    if (key->character >= '0' && key->character <= '9') {
        if (state & AltHeld) {
            key->scanCode = static_cast<uint8_t>(key->scanCode + 0x76);
            key->character = 0;
        }
        return;
    }
    if (key->virtualKey == platform::VkTab && (state & ShiftHeld)) key->character = 0;
}

extern "C" void DiscardInput() {
    EnsureConsoleReady();
    // Bytes waiting on a file or pipe are the program's input, not stray key presses.
    if (ConsoleHandles.inputIsConsole) platform::FlushConsoleInputBuffer(ConsoleHandles.input);
}

extern "C" bool PollKey(KeyStroke* key) {
    EnsureConsoleReady();
    if (!ConsoleHandles.inputIsConsole) {
        char byte;
        if (!TakeStreamByte(false, &byte)) return false;
        *key = KeyStroke{byte, 0, 0, 0};
        return true;
    }
    platform::Handle in = ConsoleHandles.input;
    // The mode is changed only when it could be saved, so that it can always be put back.
    uint32_t savedMode = 0;
    bool modeSaved = platform::GetConsoleMode(in, &savedMode) != 0;
    if (modeSaved) platform::SetConsoleMode(in, 0);

    bool available = false;
    for (;;) {
        uint32_t count = 0;
        platform::PeekConsoleInputA(in, &PollRecord, 1, &count);
        if (count == 0) break;
        count = 0;
        platform::ReadConsoleInputA(in, &PollRecord, 1, &count);
        if (count == 0) break;
        if (PollRecord.eventType != platform::KeyEventType) continue;
        const platform::KeyEvent& event = PollRecord.key;
        if (!(event.keyDown & 1)) continue;
        if (IsModifierKey(event.virtualKeyCode)) continue;
        *key = KeyStroke{event.asciiChar, static_cast<uint8_t>(event.virtualScanCode),
                         event.virtualKeyCode, event.controlKeyState};
        TranslateKey(key);
        available = key->virtualKey != 0;
        break;
    }

    if (modeSaved) platform::SetConsoleMode(in, savedMode);
    // Keys typed ahead of the one taken are dropped. A poll that took none leaves the queue
    // alone: a key pressed since its last peek would otherwise be lost unseen.
    if (available) DiscardInput();
    return available;
}

extern "C" KeyPress WaitKey() {
    EnsureConsoleReady();
    if (!ConsoleHandles.inputIsConsole) {
        // A stream gives its next byte as the key; at its end there is no key to wait for.
        char byte = 0;
        if (!TakeStreamByte(true, &byte)) byte = 0;
        return KeyPress{byte, 0};
    }
    KeyStroke key;
    for (;;) {
        PauseMillis(10);
        if (PollKey(&key)) return KeyPress{key.character, key.scanCode};
    }
}

extern "C" void PauseForKey() {
    PutText("Press any key to continue...");
    WaitKey();
}

}  // namespace con32
