// A GetLine as a test program notes it, one line of its results file a read: "line N [TEXT]",
// the count and the text, or "line N untouched" when the read wrote nothing into the buffer.
#ifndef CON32_TEST_NOTE_LINE_H
#define CON32_TEST_NOTE_LINE_H

#include <cstdio>
#include <cstring>

#include "con32.h"

// Reads into a buffer of size bytes (at most 99) and notes the read in results, the line ended
// by lineEnd; the note reaches the file at once, should the program not get further.
inline void NoteLine(FILE* results, uint32_t size, const char* lineEnd) {
    char buffer[100];
    std::memset(buffer, '#', sizeof buffer);
    uint32_t n = GetLine(buffer, size);
    buffer[sizeof buffer - 1] = 0;
    if (std::strspn(buffer, "#") == sizeof buffer - 1)
        std::fprintf(results, "line %u untouched%s", static_cast<unsigned>(n), lineEnd);
    else std::fprintf(results, "line %u [%s]%s", static_cast<unsigned>(n), buffer, lineEnd);
    std::fflush(results);
}

#endif
