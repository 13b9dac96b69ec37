// con32-keys: shows each key as PollKey returns it, one line a key: the character, the scan code,
// the virtual-key code and the control-key state, in hexadecimal. Esc ends it. For looking at
// what a keyboard and a console deliver, and for checking one build against the other.
#include <con32.h>

#include "key_line.h"

namespace {

constexpr uint16_t EscapeKey = 0x1B;

}  // namespace

int main() {
    PutText("Keys as PollKey returns them; Esc ends.");
    PutNewLine();
    KeyStroke key;
    for (;;) {
        if (!PollKey(&key)) {
            PauseMillis(10);
            continue;
        }
        ShowKey(key);
        if (key.virtualKey == EscapeKey) return 0;
    }
}
