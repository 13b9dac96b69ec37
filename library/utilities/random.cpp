// The pseudo-random generator: a 32-bit linear congruential recurrence whose values are
// handed out rotated right by 8 bits, so the weak low bits of the state end up on top.
#include "con32.h"
#include "utilities/random.h"
#include "utilities/system_time.h"

namespace con32 {

// Shared by RandNext, RandBelow and RandSeedFromClock. 1 until the first draw or seeding, so an
// unseeded program repeats its sequence.
uint32_t RandomState = 1;

extern "C" uint32_t RandNext() {
    RandomState = RandomState * 214013u + 2531011u;
    return (RandomState >> 8) | (RandomState << 24);
}

// A range of 0 would divide by zero; it stands for the whole 32-bit range instead.
extern "C" uint32_t RandBelow(uint32_t n) {
    uint32_t value = RandNext();
    return n == 0 ? value : value % n;
}

// Only the milliseconds of the UTC time count: the state becomes one of 0 to 999.
extern "C" void RandSeedFromClock() {
    platform::GetSystemTime(&SharedSystemTime);
    RandomState = SharedSystemTime.milliseconds;
}

}  // namespace con32
