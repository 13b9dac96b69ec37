// Typed numbers: the decimal parsers and the three readers that take a line with GetLine.
#include "console/number_input.h"

#include "con32.h"

namespace con32 {

// The line that GetUnsignedDec, GetSignedDec and GetHexValue read into; each converts it within
// the same call.
char NumberLineBuffer[80];

// Digit values of '0' to 'F', indexed by the character minus '0'; 255 marks the seven characters
// between '9' and 'A', which are no digits.
const uint8_t HexDigitTable[23] = {
    0,   1,   2,   3,   4,   5,   6,   7, 8, 9,  // '0' to '9'
    255, 255, 255, 255, 255, 255, 255,           // ':' to '@'
    10,  11,  12,  13,  14,  15,                 // 'A' to 'F'
};

namespace {

constexpr uint32_t LineBufferSize = sizeof NumberLineBuffer;
constexpr uint8_t NoDigit = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The index of the first character that is not a blank, looking at no more than length
// characters; length when all of them are blanks.
uint32_t SkipBlanks(const char* text, uint32_t length) {
    uint32_t i = 0;
    while (i < length && IsBlank(text[i])) ++i;
    return i;
}

// Writes one of the signed parse's messages and gives its failure.
SignedResult SignedFailure(const char* message) {
    PutText(message);
    PutNewLine();
    return SignedResult{0, true};
}

}  // namespace

extern "C" bool IsDecDigit(char c) {
    uint8_t u = static_cast<uint8_t>(c);
    return u >= '0' && u <= '9';
}

// The length bounds only the blanks; the digits run on to the first non-digit.
extern "C" UnsignedResult ParseUnsignedDec(const char* text, uint32_t length) {
    uint32_t i = SkipBlanks(text, length);
    if (i == length) return UnsignedResult{0, true};
    uint64_t value = 0;
    for (; IsDecDigit(text[i]); ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        if (value > 0xFFFFFFFFu) return UnsignedResult{0, true};
    }
    return UnsignedResult{static_cast<uint32_t>(value), false};
}

extern "C" SignedResult ParseSignedDec(const char* text, uint32_t length) {
    uint32_t i = SkipBlanks(text, length);
    if (i == length) return SignedResult{0, false};
    bool negative = text[i] == '-';
    if (negative || text[i] == '+') ++i;
    if (!IsDecDigit(text[i])) return SignedFailure(" <invalid integer>");
    uint64_t magnitude = 0;
    for (; IsDecDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<uint32_t>(text[i] - '0');
        if (magnitude > 0x7FFFFFFFu) {
            // -2147483648 fits only when no digit follows it.
            if (magnitude == 0x80000000u && negative && !IsDecDigit(text[i + 1]))
                return SignedResult{INT32_MIN, false};
            return SignedFailure(" <32-bit integer overflow>");
        }
    }
    int32_t value = static_cast<int32_t>(magnitude);
    return SignedResult{negative ? -value : value, false};
}

extern "C" UnsignedResult GetUnsignedDec() {
    uint32_t n = GetLine(NumberLineBuffer, LineBufferSize);
    return ParseUnsignedDec(NumberLineBuffer, n);
}

extern "C" SignedResult GetSignedDec() {
    uint32_t n = GetLine(NumberLineBuffer, LineBufferSize);
    return ParseSignedDec(NumberLineBuffer, n);
}

// Hexadecimal digits in either case after any blanks; the first character that is no digit
// ends the number. No overflow: of a longer run of digits the last eight count.
extern "C" UnsignedResult GetHexValue() {
    uint32_t n = GetLine(NumberLineBuffer, LineBufferSize);
    uint32_t i = SkipBlanks(NumberLineBuffer, n);
    if (i == n) return UnsignedResult{0, true};
    uint32_t value = 0;
    for (; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(NumberLineBuffer[i]);
        if (c > 'F') c &= ~0x20;
        if (c < '0' || c > 'F') break;
        uint8_t digit = HexDigitTable[c - '0'];
        if (digit == NoDigit) break;
        value = value * 16 + digit;
    }
    return UnsignedResult{value, false};
}

}  // namespace con32
