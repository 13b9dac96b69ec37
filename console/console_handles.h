// State shared by every console operation of the library: the standard handles, obtained once
// by the first console operation of the process, and the 512-byte scratch area.
#ifndef CON32_CONSOLE_HANDLES_H
#define CON32_CONSOLE_HANDLES_H

#include <cstdint>

#include "con32.h"
#include "platform/platform.h"

struct ConsoleHandlesRecord {
    platform::Handle input;   // as GetStdHandle gave it; 0 before the first EnsureConsole
    platform::Handle output;
    uint8_t ready;            // set by EnsureConsole, never cleared
    // Whether each handle is a console, decided when the handles are obtained: output that is
    // not goes out with WriteFile, input that is not is read as a byte stream.
    bool outputIsConsole;
    bool inputIsConsole;
};

extern ConsoleHandlesRecord ConsoleHandles;

// Shared by PutChar (its first byte), PutHexByte (3 bytes) and PutBinarySized (40 bytes).
extern char ScratchBuffer[512];

// Receives the count of a line read (GetLine) or of a file read (FileReadBytes); each fills it
// through the system call and reads it straight after.
extern uint32_t ReadCount;

inline void EnsureConsoleReady() {
    if (!ConsoleHandles.ready) EnsureConsole();
}

// One write of count bytes to the standard output: WriteConsoleA on a console, WriteFile on
// a file or pipe. The result is not examined.
void WriteOutput(const void* bytes, uint32_t count);

#endif
