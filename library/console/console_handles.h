// What every console operation of the library shares: the standard handles, which EnsureConsole
// obtains once, the scratch area of the character and number output, and the one write to the
// standard output. All of it is output.cpp's.
#ifndef CON32_CONSOLE_HANDLES_H
#define CON32_CONSOLE_HANDLES_H

#include <cstdint>

#include "con32.h"
#include "platform/platform.h"

namespace con32 {

struct ConsoleHandlesRecord {
    platform::Handle input;  // as GetStdHandle gave it; 0 before the first EnsureConsole
    platform::Handle output;
    uint8_t ready;  // set by EnsureConsole, never cleared
    // Whether each handle is a console, decided when the handles are obtained: output that is
    // not goes out with WriteFile, input that is not is read as a byte stream.
    bool outputIsConsole;
    bool inputIsConsole;
};

extern ConsoleHandlesRecord ConsoleHandles;
extern char ScratchBuffer[512];

inline void EnsureConsoleReady() {
    if (!ConsoleHandles.ready) EnsureConsole();
}

// One write of count bytes to the standard output: WriteConsoleA on a console, WriteFile on
// a file or pipe. The result is not examined.
void WriteOutput(const void* bytes, uint32_t count);

}  // namespace con32

#endif
