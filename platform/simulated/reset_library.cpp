// The host build's way back to a fresh process: each test starts with the library's static
// state as it is at process start.
#include "console/console_handles.h"
#include "platform/simulated/sim.h"
#include "utilities/random.h"

extern "C" void ResetLibrary() {
    ConsoleHandles = ConsoleHandlesRecord{};
    RandomState = 1;
}
