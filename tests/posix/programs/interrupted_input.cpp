// Keys and a typed line under a timer's signal every millisecond, whose handler asks for no call
// to be made again: the port's waits and reads are interrupted all the time (EINTR), and still
// every key and every typed character comes. Shows each key as WaitKey returns it (the
// character and the scan code in hexadecimal), then the line as GetLine returns it.
#include <con32.h>

#include "tests/posix/faults.h"

int main() {
    faults::SignalEveryMillisecond();

    for (uint32_t i = 1; i <= 4; ++i) {
        PutText("Key ");
        PutUnsigned(i);
        PutText("? ");
        KeyPress key = WaitKey();
        PutHexByte(static_cast<uint8_t>(key.character));
        PutChar(' ');
        PutHexByte(key.scanCode);
        PutNewLine();
    }
    PutText("Line? ");
    char line[60];
    uint32_t n = GetLine(line, sizeof line);
    PutText("line [");
    PutText(line);
    PutText("] ");
    PutUnsigned(n);
    PutNewLine();
    return 0;
}
