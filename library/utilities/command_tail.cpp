// The command tail: what follows the program name on the process's command line.
#include "con32.h"
#include "platform/platform.h"

namespace con32 {
namespace {
// Where the tail begins: after the first quoted stretch, or after the first blank, whichever
// comes first. Only the blank ends an unquoted name; a tab does not. Null: no tail at all
// (the line ends first, or a quote is never closed).
const char* FindTail(const char* line) {
    for (const char* p = line;; ++p) {
        if (*p == 0) return nullptr;
        if (*p == ' ') return p + 1;
        if (*p == '"') {
            for (++p; *p != '"'; ++p)
                if (*p == 0) return nullptr;
            return p + 1;
        }
    }
}
}  // namespace

// The command line is outside input, so the copy is bounded by the buffer's size: at most
// size - 1 characters and the terminator. The result tells whether the line has a tail, also
// when the buffer could take only part of it (or none: a size of 0 writes nothing at all).
extern "C" bool CommandLineRest(char* buffer, uint32_t bufferSize) {
    if (bufferSize != 0) buffer[0] = 0;
    const char* tail = FindTail(platform::GetCommandLineA());
    if (tail == nullptr || *tail == 0) return true;
    if (bufferSize == 0) return false;
    uint32_t i = 0;
    for (; i < bufferSize - 1 && tail[i] != 0; ++i) buffer[i] = tail[i];
    buffer[i] = 0;
    return false;
}

}  // namespace con32
