// A user's C++ program whose own globals carry the names the library once gave its storage and
// helpers. It links against libcon32.a only while the library keeps such names to itself, and it
// checks that the operations that use the library's storage leave the program's alone.
#include <cstring>

#include "con32.h"

uint32_t ReadCount = 0x1111;
char ScratchBuffer[64] = "the program's scratch";
char NumberLineBuffer[16] = "the program's";
uint32_t RandomState = 0x2222;
uint32_t ConsoleHandles[3] = {0x3333, 0x3333, 0x3333};
uint16_t SharedSystemTime[8] = {0x4444, 0, 0, 0, 0, 0, 0, 0};
const uint8_t HexDigitTable[4] = {1, 2, 3, 4};

// Helpers of the program's own, named as the library's were.
void WriteOutput(const void* bytes, uint32_t count) {
    const char* p = static_cast<const char*>(bytes);
    for (uint32_t i = 0; i < count; ++i) PutChar(p[i]);
}
extern "C" void WriteFrameDump(const char* text) { WriteOutput(text, TextLen(text)); }

int main() {
    char line[16];
    GetLine(line, sizeof line);  // counts into ReadCount
    PutText("line: ");
    PutText(line);
    PutChar('!');  // writes from ScratchBuffer
    PutNewLine();
    PutSigned(GetSignedDec().value);  // reads into NumberLineBuffer
    PutNewLine();
    PutHex(GetHexValue().value);  // looks up HexDigitTable
    PutNewLine();
    RandNext();             // steps RandomState
    MillisSinceMidnight();  // fills SharedSystemTime
    ShowFrame(0, 0, 0);     // reaches WriteFrameDump inside
    WriteFrameDump("own helper\r\n");

    bool kept = ReadCount == 0x1111 && std::strcmp(ScratchBuffer, "the program's scratch") == 0 &&
                std::strcmp(NumberLineBuffer, "the program's") == 0 && RandomState == 0x2222 &&
                ConsoleHandles[0] == 0x3333 && ConsoleHandles[2] == 0x3333 &&
                SharedSystemTime[0] == 0x4444 && HexDigitTable[3] == 4;
    PutText(kept ? "globals kept\r\n" : "globals changed\r\n");
    return kept ? 0 : 1;
}
