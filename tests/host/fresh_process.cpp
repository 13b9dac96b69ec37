// The library's state that outlives a call, put back as a process starts with it. Storage that
// every call fills before it reads it needs nothing.
#include "fresh_process.h"

#include "console/console_handles.h"
#include "platform/simulated/sim.h"
#include "utilities/random.h"

void StartFreshProcess() {
    sim::Reset();
    con32::ConsoleHandles = con32::ConsoleHandlesRecord{};
    con32::RandomState = 1;
}
