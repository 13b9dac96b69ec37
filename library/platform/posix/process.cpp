// The process: its end, its command line, the last error and its text, and which memory it may
// read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix.h"
#include "platform/posix/system_calls.h"

namespace con32::posix {
namespace {

// FormatMessageA's text, the one the library holds until it calls LocalFree.
char MessageText[256];

// The ends of a pipe for IsReadable, which the system refuses to copy unreadable memory into;
// above the standard descriptors, which a program started without them may open later.
int ProbePipe[2] = {-1, -1};

}  // namespace
}  // namespace con32::posix

namespace con32::platform {

void ExitProcess(uint32_t code) { std::exit(static_cast<int>(code)); }

const char* GetCommandLineA() { return posix::CommandLine(); }

uint32_t GetLastError() { return posix::LastError; }

uint32_t FormatMessageA(uint32_t, uint32_t code, char** text) {
    *text = nullptr;
    int error = posix::ErrnoOf(code);
    // Code 0 is the success that every system has a text for.
    const char* system = code == 0 ? strerror_r(0, posix::MessageText, sizeof posix::MessageText)
                         : error != 0
                             ? strerror_r(error, posix::MessageText, sizeof posix::MessageText)
                             : nullptr;
    if (system == nullptr) {
        posix::SetError(platform::ErrorMrMidNotFound);
        return 0;
    }
    size_t n = std::strlen(system);
    if (n > sizeof posix::MessageText - 3) n = sizeof posix::MessageText - 3;
    std::memmove(posix::MessageText, system, n);
    std::memcpy(posix::MessageText + n, "\r\n", 3);
    *text = posix::MessageText;
    return static_cast<uint32_t>(n + 2);
}

// FormatMessageA's text lives in static storage: there is nothing to release.
void* LocalFree(void*) { return nullptr; }

bool IsReadable(const void* address, uint32_t size) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    uintptr_t end = at + size;
    if (end < at) return false;
    if (size == 0) return true;
    if (posix::ProbePipe[0] < 0) {
        int ends[2];
        if (posix::sys::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        ends[0] = posix::AboveStandard(ends[0]);
        ends[1] = posix::AboveStandard(ends[1]);
        if (ends[0] < 0 || ends[1] < 0) {
            if (ends[0] >= 0) posix::sys::close(ends[0]);
            if (ends[1] >= 0) posix::sys::close(ends[1]);
            return false;
        }
        posix::ProbePipe[0] = ends[0];
        posix::ProbePipe[1] = ends[1];
    }
    // Readability belongs to pages: one byte of each page the range touches tells.
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (;;) {
        char byte;
        if (posix::sys::write(posix::ProbePipe[1], reinterpret_cast<const void*>(at), 1) != 1)
            return false;
        if (posix::sys::read(posix::ProbePipe[0], &byte, 1) != 1) return false;
        uintptr_t next = (at / page + 1) * page;
        if (next == 0 || next >= end) return true;
        at = next;
    }
}

}  // namespace con32::platform
