// Storage of the number readers (number_input.cpp), declared for the tests that look at it.
#ifndef CON32_NUMBER_INPUT_H
#define CON32_NUMBER_INPUT_H

#include <cstdint>

namespace con32 {

extern char NumberLineBuffer[80];
extern const uint8_t HexDigitTable[23];

}  // namespace con32

#endif
