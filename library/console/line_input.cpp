// Typed lines: GetLine over the console's line input, or over the byte stream when the standard
// input is a file or a pipe.
#include "console/line_input.h"

#include "console/console_handles.h"

namespace con32 {

// The count of the line read: GetLine, and FileReadBytes for its byte count, each fill it
// through the system call and read it straight after.
uint32_t ReadCount;

namespace {

// Count cell of the one-character reads that drain the rest of an over-long line; never read.
uint32_t DrainCount;

// The console holds the rest of a line that did not fit, up to its LF. Reads it away with every
// input mode flag clear, so the next line read starts on a fresh line.
void DrainTypedLine() {
    uint32_t savedMode = 0;
    platform::GetConsoleMode(ConsoleHandles.input, &savedMode);
    // Without line input nothing is held, and Enter gives no LF to stop at: there is nothing
    // to drain, and draining would wait for ever.
    if (!(savedMode & platform::ModeLineInput)) return;
    platform::SetConsoleMode(ConsoleHandles.input, 0);
    char c = 0;
    do {
        DrainCount = 0;
        if (!platform::ReadConsoleA(ConsoleHandles.input, &c, 1, &DrainCount) || DrainCount == 0)
            break;
    } while (c != '\n');
    platform::SetConsoleMode(ConsoleHandles.input, savedMode);
}

uint32_t GetConsoleLine(char* buffer, uint32_t bufferSize) {
    ReadCount = 0;
    if (!platform::ReadConsoleA(ConsoleHandles.input, buffer, bufferSize, &ReadCount)) return 0;
    uint32_t n = ReadCount;
    if (n == 0) return 0;
    for (uint32_t p = 0; p < n; ++p) {
        if (buffer[p] == '\n') {
            // The CR before the LF becomes the terminator; a lone LF gives an empty text. The
            // count is where the terminator stands, so it also fits the text when an LF was
            // typed inside the line (n - 2 would then count bytes behind the terminator).
            uint32_t end = p == 0 ? 0 : p - 1;
            buffer[end] = 0;
            return end;
        }
    }
    // No LF: in line input the line did not fit, the read filled the whole buffer and the
    // console holds the rest. A read in another mode may deliver fewer characters, ending at
    // most with the CR of Enter; those are kept without the CR and nothing is drained.
    if (n == bufferSize) {
        buffer[n - 1] = 0;
        DrainTypedLine();
        return n - 1;
    }
    if (buffer[n - 1] == '\r') --n;
    buffer[n] = 0;
    return n;
}

// A line from a file or pipe, read a byte at a time so that nothing after its LF is taken
// from the stream. A CR just before the LF is dropped; an over-long line keeps its first
// bufferSize - 1 characters and the rest of it is skipped. At the end of the input: an empty
// text and 0.
uint32_t GetStreamLine(char* buffer, uint32_t bufferSize) {
    uint32_t kept = 0;
    bool crKept = false;  // the byte just read was a CR, and it went into the buffer
    char c = 0;
    for (;;) {
        ReadCount = 0;
        if (!platform::ReadFile(ConsoleHandles.input, &c, 1, &ReadCount) || ReadCount == 0) break;
        if (c == '\n') {
            if (crKept) --kept;
            break;
        }
        crKept = false;
        if (kept < bufferSize - 1) {
            buffer[kept++] = c;
            crKept = c == '\r';
        }
    }
    buffer[kept] = 0;
    return kept;
}

}  // namespace

extern "C" uint32_t GetLine(char* buffer, uint32_t bufferSize) {
    EnsureConsoleReady();
    if (!ConsoleHandles.inputIsConsole) {
        if (bufferSize == 0) return 0;
        return GetStreamLine(buffer, bufferSize);
    }
    return GetConsoleLine(buffer, bufferSize);
}

}  // namespace con32
