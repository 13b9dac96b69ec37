// A typed line and then a key, in yellow on blue, for the scenarios of what is typed at a line
// prompt and right after it: the line's bytes in hexadecimal (control characters included), a
// row of '=' just as wide as the screen (it shows whether the library knows where its cursor
// is: a row that is just full ends at once, so the next text starts on the row below), then
// the key as PollKey returns it.
#include <con32.h>

#include "tools/key_line.h"

int main() {
    SetTextAttr(0x1E);
    PutText("Line? ");
    char line[40];
    uint32_t n = GetLine(line, sizeof line);
    PutText("line");
    for (uint32_t i = 0; i < n; ++i) {
        PutChar(' ');
        PutHexByte(static_cast<uint8_t>(line[i]));
    }
    PutNewLine();
    for (uint16_t i = 0; i < GetBufferSize().columns; ++i) PutChar('=');
    PutText("Key? ");
    KeyStroke key;
    while (!PollKey(&key)) PauseMillis(10);
    ShowKey(key, false);  // without its glyph: it fits after "Key? " on 50 columns
    return 0;
}
