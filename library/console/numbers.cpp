// Number output. Each operation builds its whole text in a static area and writes it with one
// PutText, so a number reaches the console in one write.
#include "console/console_handles.h"

namespace con32 {
namespace {
const char DigitTable[] = "0123456789ABCDEF";

char DecimalArea[12 + 1];  // PutUnsigned: a 32-bit value fills at most the last 10
char SignedArea[11 + 1];   // PutSigned: a sign and up to 10 digits
bool NegativeMarker;
char HexArea[8 + 1];  // PutHexSized

// Width 1 and 2 stand; every other value means 4 bytes.
int32_t ByteWidth(int32_t width) { return width == 1 || width == 2 ? width : 4; }

// Places the decimal digits of v leftward, ending just before end; returns the first digit.
char* PlaceDecimal(uint32_t v, char* end) {
    char* p = end;
    do {
        *--p = HexDigitChar(static_cast<uint8_t>(v % 10));
        v /= 10;
    } while (v != 0);
    return p;
}
}  // namespace

extern "C" char HexDigitChar(uint8_t d) { return DigitTable[d & 0x0F]; }

extern "C" void PutUnsigned(uint32_t v) {
    EnsureConsoleReady();
    char* end = DecimalArea + sizeof DecimalArea - 1;
    *end = 0;
    PutText(PlaceDecimal(v, end));
}

extern "C" void PutSigned(int32_t v) {
    EnsureConsoleReady();
    NegativeMarker = v < 0;
    // 0 minus the value in 32-bit arithmetic: -2147483648 needs no special case.
    uint32_t magnitude = NegativeMarker ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    char* end = SignedArea + sizeof SignedArea - 1;
    *end = 0;
    char* first = PlaceDecimal(magnitude, end);
    *--first = NegativeMarker ? '-' : '+';
    PutText(first);
}

extern "C" void PutHexSized(uint32_t v, int32_t width) {
    width = ByteWidth(width);
    if (width == 1) v &= 0xFF;
    else if (width == 2) v &= 0xFFFF;
    EnsureConsoleReady();
    int digits = 2 * width;
    HexArea[digits] = 0;
    for (int i = digits - 1; i >= 0; --i) {
        HexArea[i] = HexDigitChar(static_cast<uint8_t>(v & 0xF));
        v >>= 4;
    }
    PutText(HexArea);
}

extern "C" void PutHex(uint32_t v) { PutHexSized(v, 4); }

extern "C" void PutBinarySized(uint32_t v, int32_t width) {
    int bits = 8 * ByteWidth(width);
    char* p = ScratchBuffer;
    for (int bit = bits - 1; bit >= 0; --bit) {
        *p++ = (v >> bit) & 1 ? '1' : '0';
        if (bit % 4 == 0) *p++ = ' ';
    }
    p[-1] = 0;  // the blank after the last group becomes the terminator
    PutText(ScratchBuffer);
}

extern "C" void PutBinary(uint32_t v) { PutBinarySized(v, 4); }

extern "C" void PutHexByte(uint8_t b) {
    ScratchBuffer[0] = DigitTable[b >> 4];
    ScratchBuffer[1] = DigitTable[b & 0x0F];
    ScratchBuffer[2] = 0;
    PutText(ScratchBuffer);
}

}  // namespace con32
