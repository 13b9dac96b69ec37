// The simulated clock: a local time that only pauses advance, UTC at a set offset behind it, the
// calendar between dates and milliseconds since 1601 (the model's), and the guard that takes a
// program pausing for ever without input for hung.
#include "platform/model/calendar.h"
#include "platform/simulated/state.h"

namespace sim::model {

using con32::model::MillisSince1601;
using con32::model::SystemTimeOf;

uint64_t Clock::StartMillis() {
    uint64_t millis = 0;
    MillisSince1601(platform::SystemTime{2000, 1, 6 /* Saturday */, 1, 0, 0, 0, 0}, &millis);
    return millis;
}

void NoteInput() { M().clock.pausesWithoutInput = 0; }

}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

void GetLocalTime(SystemTime* time) {
    Note("GetLocalTime", "");
    SystemTimeOf(M().clock.localMillis, time);
}

void GetSystemTime(SystemTime* time) {
    Note("GetSystemTime", "");
    const Clock& c = M().clock;
    SystemTimeOf(c.localMillis - static_cast<int64_t>(c.utcOffsetMinutes) * 60000, time);
}

int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    if (Call("SystemTimeToFileTime", "")) return 0;
    if (con32::model::FileTimeOf(*time, fileTime)) return 1;
    Fail(ErrorInvalidParameter);
    return 0;
}

void Sleep(uint32_t milliseconds) {
    Note("Sleep", Dec(milliseconds));
    Clock& c = M().clock;
    c.pauses.push_back(milliseconds);
    c.elapsed += milliseconds;
    c.localMillis += milliseconds;
    if (c.pauseLimit && ++c.pausesWithoutInput > c.pauseLimit) throw sim::Hung{};
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

void SetLocalTime(const platform::SystemTime& time, int utcOffsetMinutes) {
    uint64_t millis = 0;
    model::MillisSince1601(time, &millis);
    M().clock.localMillis = millis;
    M().clock.utcOffsetMinutes = utcOffsetMinutes;
    M().clock.elapsed = 0;
}

uint64_t ElapsedMillis() { return M().clock.elapsed; }
std::vector<uint32_t> Pauses() { return M().clock.pauses; }
void SetPauseLimit(uint32_t count) { M().clock.pauseLimit = count; }

}  // namespace sim
