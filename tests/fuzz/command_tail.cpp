// CommandLineRest over arbitrary command lines with buffers of 0 to 40 bytes, each at the end of
// storage of exactly its size: the tail found by the rules, cut to the buffer, always
// terminated, and the failure indicator set exactly when the line has no tail.
#include <cstring>

#include "con32.h"
#include "fuzz_support.h"
#include "platform/simulated/sim.h"
#include "tests/host/fresh_process.h"

namespace {

// The tail's start in line, or npos when the line has none.
size_t TailStart(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') return i + 1;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            return close == std::string::npos ? std::string::npos : close + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    uint32_t bufferSize = in.Byte() % 41;
    std::string line = in.Rest();
    line = line.substr(0, line.find('\0'));  // the command line is a zero-terminated text

    StartFreshProcess();
    sim::SetCommandLine(line);
    ExactStorage buffer(bufferSize, std::string(bufferSize, '#'));
    bool failed = CommandLineRest(buffer.data(), bufferSize);

    size_t start = TailStart(line);
    std::string tail = start == std::string::npos ? "" : line.substr(start);
    FUZZ_CHECK(failed == tail.empty());
    if (bufferSize == 0) return 0;  // nothing may be written: the storage has no byte
    std::string kept = tail.substr(0, bufferSize - 1);
    FUZZ_CHECK(std::memcmp(buffer.data(), kept.c_str(), kept.size() + 1) == 0);
    // Nothing written behind the terminator.
    for (uint32_t i = static_cast<uint32_t>(kept.size()) + 1; i < bufferSize; ++i)
        FUZZ_CHECK(buffer.data()[i] == '#');
    return 0;
}
