// A typed line, for the test programs that read one: the prompt "Line? ", the line as GetLine
// returns it, then "line" and its bytes in hexadecimal (control characters included) on a line
// of their own.
#ifndef CON32_TESTS_POSIX_PROGRAMS_TYPED_LINE_H
#define CON32_TESTS_POSIX_PROGRAMS_TYPED_LINE_H

#include <con32.h>

inline void ReadAndShowLine() {
    PutText("Line? ");
    char line[40];
    uint32_t n = GetLine(line, sizeof line);
    PutText("line");
    for (uint32_t i = 0; i < n; ++i) {
        PutChar(' ');
        PutHexByte(static_cast<uint8_t>(line[i]));
    }
    PutNewLine();
}

#endif
