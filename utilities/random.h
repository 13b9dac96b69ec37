// The state of the pseudo-random generator, shared by RandNext, RandBelow and
// RandSeedFromClock (and put back to its start value by the host tests' reset).
#ifndef CON32_RANDOM_H
#define CON32_RANDOM_H

#include <cstdint>

extern uint32_t RandomState;

#endif
