// Reads lines and numbers as a user's program does and notes what each read gave in
// lines_results.txt, one line a read, each ended by CR LF in both builds:
//   line N [TEXT]        GetLine: the count and the text
//   signed V clear|set   GetSignedDec (also unsigned, hex in hexadecimal)
//   mode same|changed    whether the console's input mode is what it was before the read
//   input pipe|file      what the redirected standard input is
//
//   line_input typed    prompts on the console and reads what is typed there
//   line_input stream   reads a redirected standard input to its end
#include <cstdio>
#include <cstring>

#include "con32.h"
#include "note_line.h"
#include "platform/platform.h"

namespace {

FILE* results;

void Line(uint32_t size) { NoteLine(results, size, "\r\n"); }

void Signed() {
    SignedResult r = GetSignedDec();
    std::fprintf(results, "signed %d %s\r\n", static_cast<int>(r.value),
                 r.failed ? "set" : "clear");
}

void Unsigned() {
    UnsignedResult r = GetUnsignedDec();
    std::fprintf(results, "unsigned %u %s\r\n", static_cast<unsigned>(r.value),
                 r.failed ? "set" : "clear");
}

void Hex() {
    UnsignedResult r = GetHexValue();
    std::fprintf(results, "hex %X %s\r\n", static_cast<unsigned>(r.value),
                 r.failed ? "set" : "clear");
}

// The console's input mode, as the program's console calls see it.
uint32_t InputMode() {
    uint32_t mode = 0;
    con32::platform::GetConsoleMode(con32::platform::GetStdHandle(con32::platform::StdInputHandle),
                                    &mode);
    return mode;
}

void Typed() {
    PutText("short> ");
    Line(80);
    PutText("long> ");
    uint32_t before = InputMode();
    Line(20);  // 30 characters typed: 19 kept, the rest drained
    std::fprintf(results, "mode %s\r\n", InputMode() == before ? "same" : "changed");
    PutText("whole> ");
    Line(80);
    PutText("exact> ");
    Line(20);  // 19 characters: whole, only the LF drained
    PutText("overflow> ");
    Signed();
    PutText("min> ");
    Signed();
    PutText("hex> ");
    Hex();
    PutText("unsigned> ");
    Unsigned();
    PutText("done");
}

void Stream() {
    using namespace con32::platform;
    uint32_t type = GetFileType(GetStdHandle(StdInputHandle));
    std::fprintf(results, "input %s\r\n",
                 type == FileTypePipe   ? "pipe"
                 : type == FileTypeDisk ? "file"
                                        : "other");
    Unsigned();
    Signed();
    Hex();
    Signed();
    Line(80);
    Line(80);
    Line(80);
    Line(80);
    Signed();
    Unsigned();
    Hex();
}

}  // namespace

int main(int argc, char** argv) {
    results = std::fopen("lines_results.txt", "wb");
    if (!results) return 2;
    if (argc > 1 && std::strcmp(argv[1], "typed") == 0) Typed();
    else Stream();
    std::fclose(results);
    return 0;
}
