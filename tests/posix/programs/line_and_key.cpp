// A typed line and then a key, in yellow on blue, for the scenarios of what is typed at a line
// prompt and right after it: the line's bytes in hexadecimal (control characters included), a
// row of '=' just as wide as the screen (it shows whether the library knows where its cursor
// is: a row that is just full ends at once, so the next text starts on the row below), then
// the key as PollKey returns it.
#include <con32.h>

#include "tests/posix/programs/typed_line.h"
#include "tools/key_line.h"

int main() {
    SetTextAttr(0x1E);
    ReadAndShowLine();
    for (uint16_t i = 0; i < GetBufferSize().columns; ++i) PutChar('=');
    PutText("Key? ");
    KeyStroke key;
    while (!PollKey(&key)) PauseMillis(10);
    ShowKey(key, false);  // without its glyph: it fits after "Key? " on 50 columns
    return 0;
}
