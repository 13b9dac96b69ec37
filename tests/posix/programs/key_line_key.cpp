// A key, a typed line, then a key again, for the terminal's modes that the port asks for only
// while keys are read: each key as PollKey returns it (a line of its own), the line's bytes in
// hexadecimal. Keys with modifiers that the terminal tells apart only in those modes (Ctrl+Tab,
// Shift+Enter) show whether the modes are on for the keys and off for the line.
#include <con32.h>

#include "tests/posix/programs/typed_line.h"
#include "tools/key_line.h"

namespace {

void ShowNextKey() {
    PutText("Key? ");
    KeyStroke key;
    while (!PollKey(&key)) PauseMillis(10);
    ShowKey(key);
}

}  // namespace

int main() {
    ShowNextKey();
    ReadAndShowLine();
    ShowNextKey();
    return 0;
}
