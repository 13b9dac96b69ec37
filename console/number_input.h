// Storage of the number readers, declared for the tests that look at it.
#ifndef CON32_NUMBER_INPUT_H
#define CON32_NUMBER_INPUT_H

#include <cstdint>

// The line that GetUnsignedDec, GetSignedDec and GetHexValue read into; each converts it
// within the same call.
extern char NumberLineBuffer[80];

// Digit values of '0' to 'F', indexed by the character minus '0'; 255 marks the seven
// characters between '9' and 'A', which are no digits.
extern const uint8_t HexDigitTable[23];

#endif
