// The generator's state (random.cpp), declared for the tests that look at it and put it back.
#ifndef CON32_RANDOM_H
#define CON32_RANDOM_H

#include <cstdint>

namespace con32 {

extern uint32_t RandomState;

}  // namespace con32

#endif
