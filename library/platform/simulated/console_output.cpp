// The simulated console's output: text shown at the cursor by processed output (the model's
// rules), and every write to the standard output, console or not, kept for the tests.
#include "platform/simulated/state.h"

namespace sim::model {

void Show(char c) {
    con32::model::Unseen unseen;
    M().screen.cells.Put(static_cast<uint8_t>(c), -1, unseen);
}

}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    if (Call("WriteConsoleA", HandleName(out) + "," + Quote(bytes, count) + "," + Dec(count)))
        return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    M().screen.writes.emplace_back(reinterpret_cast<const char*>(p), count);
    con32::model::Unseen unseen;
    for (uint32_t i = 0; i < count; ++i)
        M().screen.cells.Put(p[i], i + 1 < count ? p[i + 1] : -1, unseen);
    *written = count;
    return 1;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

const std::vector<std::string>& Writes() { return M().screen.writes; }

std::string Output() {
    std::string all;
    for (const std::string& w : M().screen.writes) all += w;
    return all;
}

}  // namespace sim
