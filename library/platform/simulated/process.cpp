// The simulated process: its command line, its end, its last error and the system's texts for
// error codes, and which memory it may read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/simulated/state.h"

namespace sim::model {

std::map<uint32_t, std::string> Process::DefaultTexts() {
    using namespace platform;
    // ErrorBrokenPipe and ErrorInvalidName have no text in this table; a code without an entry
    // makes FormatMessageA fail with ErrorMrMidNotFound until SetMessageText adds one.
    return {
        {ErrorSuccess, "The operation completed successfully.\r\n"},
        {ErrorFileNotFound, "The system cannot find the file specified.\r\n"},
        {ErrorPathNotFound, "The system cannot find the path specified.\r\n"},
        {ErrorAccessDenied, "Access is denied.\r\n"},
        {ErrorInvalidHandle, "The handle is invalid.\r\n"},
        {ErrorSharingViolation,
         "The process cannot access the file because it is being used by another process.\r\n"},
        {ErrorInvalidParameter, "The parameter is incorrect.\r\n"},
        {ErrorAlreadyExists, "Cannot create a file when that file already exists.\r\n"},
        {ErrorMrMidNotFound, "Message 0x%1 not found in file %2.\r\n"},
    };
}

void Fail(uint32_t error) { M().process.lastError = error; }

}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

void ExitProcess(uint32_t code) {
    Note("ExitProcess", Dec(code));
    // Throwing unwinds the program's stack back to the test and keeps the promise not to return; a
    // catch-all handler on the way would swallow the exit.
    throw sim::Exited{code};
}

const char* GetCommandLineA() {
    Note("GetCommandLineA", "");
    // The pointer reaches into the model's own string, so it is good only until SetCommandLine
    // changes that string.
    return M().process.commandLine.c_str();
}

bool IsReadable(const void* address, uint32_t size) {
    // The host tells: a write from unreadable memory into a pipe fails with EFAULT.
    static int fds[2] = {-1, -1};
    // The pipe is made once and kept for later calls. Its read end must not block, or the draining
    // loop below would hang once the pipe is empty.
    if (fds[0] < 0 && (pipe(fds) != 0 || fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0)) return false;
    const char* p = static_cast<const char*>(address);
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    // Refuses a range that wraps round the top of the address space; a size of 0 passes and is
    // readable without a probe.
    if (start + size < start) return false;
    char sink[4096];
    while (size > 0) {
        uint32_t chunk = std::min<uint32_t>(size, sizeof sink);
        ssize_t n = write(fds[1], p, chunk);
        if (n != static_cast<ssize_t>(chunk)) return false;
        // Drained after each chunk, because the write end does block and a long range would
        // otherwise fill the pipe and stall.
        while (read(fds[0], sink, sizeof sink) > 0) {}
        p += chunk;
        size -= chunk;
    }
    return true;
}

uint32_t GetLastError() {
    Note("GetLastError", "");
    return M().process.lastError;
}

uint32_t FormatMessageA(uint32_t flags, uint32_t code, char** text) {
    *text = nullptr;
    if (Call("FormatMessageA", Hex(flags) + "," + Dec(code))) return 0;
    Process& f = M().process;
    auto it = f.messages.find(code);
    if (it == f.messages.end()) {
        Fail(ErrorMrMidNotFound);
        return 0;
    }
    // Any '%' counts as an insert. The default text for ErrorMrMidNotFound holds %1, so it can be
    // fetched only with FormatIgnoreInserts.
    if (!(flags & FormatIgnoreInserts) && it->second.find('%') != std::string::npos) {
        Fail(ErrorInvalidParameter);  // the inserts would read arguments that were never passed
        return 0;
    }
    *text = new char[it->second.size() + 1];
    // The extra byte copies the terminating zero, which the returned length leaves out. The caller
    // owns the buffer and must hand it to LocalFree, which lowers the count raised here.
    std::memcpy(*text, it->second.c_str(), it->second.size() + 1);
    ++f.outstandingTexts;
    return static_cast<uint32_t>(it->second.size());
}

void* LocalFree(void* memory) {
    Note("LocalFree", memory ? "text" : "null");
    if (memory) {
        // Must match the new char[] in FormatMessageA, so only pointers from there may be passed.
        // Null is logged but leaves the count alone.
        delete[] static_cast<char*>(memory);
        --M().process.outstandingTexts;
    }
    return nullptr;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

void SetCommandLine(const std::string& line) { M().process.commandLine = line; }

void SetLastError(uint32_t code) { M().process.lastError = code; }
void SetMessageText(uint32_t code, const std::string& text) { M().process.messages[code] = text; }
int OutstandingMessageTexts() { return M().process.outstandingTexts; }

}  // namespace sim
