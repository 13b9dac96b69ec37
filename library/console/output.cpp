// Console handles and the three basic output operations.
#include "console/console_handles.h"

namespace con32 {

// The standard handles, shared by every console operation; the first one obtains them.
ConsoleHandlesRecord ConsoleHandles;

// Shared by PutChar (its first byte), PutHexByte (3 bytes) and PutBinarySized (40 bytes); each
// fills it and writes it within the same call.
char ScratchBuffer[512];

namespace {
// The count of bytes written that every write hands to the system; nothing reads it.
uint32_t WrittenCount;
const char LineBreak[] = "\r\n";
}  // namespace

// A write of 0 bytes to a pipe would end the reader's read with 0 bytes, which readers take for
// the end of the input: an empty text goes to a file or pipe as no write at all. On a console
// it stays one write, of nothing.
void WriteOutput(const void* bytes, uint32_t count) {
    if (ConsoleHandles.outputIsConsole)
        platform::WriteConsoleA(ConsoleHandles.output, bytes, count, &WrittenCount);
    else if (count != 0) platform::WriteFile(ConsoleHandles.output, bytes, count, &WrittenCount);
}

extern "C" void EnsureConsole() {
    ConsoleHandles.input = platform::GetStdHandle(platform::StdInputHandle);
    ConsoleHandles.output = platform::GetStdHandle(platform::StdOutputHandle);
    uint32_t mode;
    ConsoleHandles.outputIsConsole = platform::GetConsoleMode(ConsoleHandles.output, &mode) != 0;
    ConsoleHandles.inputIsConsole = platform::GetConsoleMode(ConsoleHandles.input, &mode) != 0;
    ConsoleHandles.ready = 1;
}

extern "C" void PutText(const char* text) {
    EnsureConsoleReady();
    WriteOutput(text, TextLen(text));
}

extern "C" void PutChar(char c) {
    EnsureConsoleReady();
    ScratchBuffer[0] = c;
    WriteOutput(ScratchBuffer, 1);
}

extern "C" void PutNewLine() {
    EnsureConsoleReady();
    PutText(LineBreak);
}

}  // namespace con32
