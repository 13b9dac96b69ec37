// Writes its own command tail to the standard output, as the library hands it over: once in a
// buffer that takes it whole, once in one of 6 bytes that takes its first 5 characters.
//   whole: [TAIL] clear|set
//   cut:   [FIRST5] clear|set
#include "con32.h"

namespace {
void Report(const char* label, char* buffer, uint32_t size) {
    bool failed = CommandLineRest(buffer, size);
    PutText(label);
    PutText("[");
    PutText(buffer);
    PutText("] ");
    PutText(failed ? "set" : "clear");
    PutNewLine();
}
}  // namespace

int main() {
    static char whole[512];
    static char cut[6];
    Report("whole: ", whole, sizeof whole);
    Report("cut: ", cut, sizeof cut);
    return 0;
}
