// One key as PollKey returns it, on a line of its own: the character, the scan code, the
// virtual-key code and the control-key state, in hexadecimal ("char 61 'a'  scan 1E  vk 0041
// state 00000000"). con32-keys shows keys so, and the test programs that show a key, so that
// one way of reading a key line serves all their scenarios.
#ifndef CON32_TOOLS_KEY_LINE_H
#define CON32_TOOLS_KEY_LINE_H

#include <con32.h>

// glyph: the character itself after its code where it is printable, blanks where not; without
// it the line is 6 columns shorter.
inline void ShowKey(const KeyStroke& key, bool glyph = true) {
    PutText("char ");
    PutHexByte(static_cast<uint8_t>(key.character));
    if (glyph && key.character > ' ' && key.character < 0x7F) {
        PutText(" '");
        PutChar(key.character);
        PutText("'");
    } else if (glyph) {
        PutText("    ");
    }
    PutText("  scan ");
    PutHexByte(key.scanCode);
    PutText("  vk ");
    PutHexSized(key.virtualKey, 2);
    PutText("  state ");
    PutHex(key.controlKeyState);
    PutNewLine();
}

#endif
