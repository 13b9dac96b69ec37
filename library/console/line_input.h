// GetLine's count cell, which the file read shares (line_input.cpp says how).
#ifndef CON32_LINE_INPUT_H
#define CON32_LINE_INPUT_H

#include <cstdint>

namespace con32 {

extern uint32_t ReadCount;

}  // namespace con32

#endif
