// Console handles and the three basic output operations.
#include "console/console_handles.h"

// PutText, PutChar and PutNewLine all end in WriteOutput, which picks its system call from the
// flags EnsureConsole stores here on first use.
ConsoleHandlesRecord ConsoleHandles;
char ScratchBuffer[512];
uint32_t ReadCount;

namespace {
// The count of bytes written that every write hands to the system; nothing reads it.
uint32_t WrittenCount;
const char LineBreak[] = "\r\n";
}  // namespace

extern "C" void EnsureConsole() {
    ConsoleHandles.input = platform::GetStdHandle(platform::StdInputHandle);
    ConsoleHandles.output = platform::GetStdHandle(platform::StdOutputHandle);
    uint32_t mode;
    // A handle counts as a console when its mode can be read; the mode itself is not used.
    ConsoleHandles.outputIsConsole = platform::GetConsoleMode(ConsoleHandles.output, &mode) != 0;
    ConsoleHandles.inputIsConsole = platform::GetConsoleMode(ConsoleHandles.input, &mode) != 0;
    ConsoleHandles.ready = 1;
}

void WriteOutput(const void* bytes, uint32_t count) {
    // Callers run EnsureConsoleReady first: until then the handle is 0 and this flag false.
    if (ConsoleHandles.outputIsConsole)
        platform::WriteConsoleA(ConsoleHandles.output, bytes, count, &WrittenCount);
    else
        platform::WriteFile(ConsoleHandles.output, bytes, count, &WrittenCount);
}

extern "C" void PutText(const char* text) {
    EnsureConsoleReady();
    WriteOutput(text, TextLen(text));
}

extern "C" void PutChar(char c) {
    EnsureConsoleReady();
    ScratchBuffer[0] = c;
    // The explicit count of 1 lets a 0 byte go out, which PutText would take as the terminator.
    WriteOutput(ScratchBuffer, 1);
}

extern "C" void PutNewLine() {
    EnsureConsoleReady();
    PutText(LineBreak);
}
