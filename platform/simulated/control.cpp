// The simulated process as a whole: its state and the fresh start of each test, its standard
// handles, command line, end, memory and message boxes.
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "platform/simulated/model.h"

namespace sim::model {

Model& M() {
    // Built at first use, so a caller running before main's static setup is finished still finds a
    // complete model.
    static Model model;
    return model;
}

}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

Handle GetStdHandle(uint32_t which) {
    // The number is logged as signed, so the Windows ids for the standard streams, which are small
    // negative numbers, read that way in the log.
    if (Call("GetStdHandle", Dec(static_cast<int32_t>(which)))) return InvalidHandle;
    bool input = which == StdInputHandle;
    if (!input && which != StdOutputHandle) {
        Fail(ErrorInvalidHandle);
        return InvalidHandle;
    }
    return input ? sim::StdinHandle() : sim::StdoutHandle();
}

void ExitProcess(uint32_t code) {
    Note("ExitProcess", Dec(code));
    // The exception unwinds the stack to whoever catches it, so the host process itself lives on.
    throw sim::Exited{code};
}

const char* GetCommandLineA() {
    Note("GetCommandLineA", "");
    // The pointer goes into the model's own string: a later SetCommandLine or Reset may leave it
    // dangling.
    return M().process.commandLine.c_str();
}

bool IsReadable(const void* address, uint32_t size) {
    // The host tells: a write from unreadable memory into a pipe fails with EFAULT.
    static int fds[2] = {-1, -1};
    // The pipe is made once and kept. Its read end does not block, so the draining loop below ends
    // when the pipe is empty instead of waiting for more.
    if (fds[0] < 0 && (pipe(fds) != 0 || fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0)) return false;
    const char* p = static_cast<const char*>(address);
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    // A range that wraps round the end of the address space is refused before any of it is tried.
    if (start + size < start) return false;
    char sink[4096];
    while (size > 0) {
        uint32_t chunk = std::min<uint32_t>(size, sizeof sink);
        ssize_t n = write(fds[1], p, chunk);
        // A short write means that the readable memory ended inside the chunk. 10000 bytes go as
        // 4096, 4096 and 1808, and a size of 0 is readable at any address.
        if (n != static_cast<ssize_t>(chunk)) return false;
        while (read(fds[0], sink, sizeof sink) > 0) {
        }
        p += chunk;
        size -= chunk;
    }
    return true;
}

uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    if (Call("MessageBoxA", QuoteText(text) + "," + QuoteText(caption) + "," + Hex(style)))
        return 0;
    auto& answers = M().process.boxAnswers;
    // With no answer left the result is 0, the same as for a call made to fail; a failed call uses
    // up no answer.
    if (answers.empty()) return 0;
    uint32_t answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

// The model is assigned over in place, so M() keeps returning the same object while all its
// contents start afresh.
void Reset() { M() = model::Model{}; }

void SetStdout(Stream kind) { M().screen.stdoutKind = kind; }
std::string StdoutBytes() { return M().screen.stdoutBytes; }

void SetStdin(Stream kind, const std::string& bytes) {
    model::Files& f = M().files;
    f.stdinKind = kind;
    f.stdinBytes = bytes;
    f.stdinPosition = 0;
}

platform::Handle StdinHandle() {
    Stream k = M().files.stdinKind;
    if (k == Stream::Closed) return nullptr;
    return model::HandleOf(k == Stream::Console ? model::ConsoleIn : model::StdinStream);
}

platform::Handle StdoutHandle() {
    Stream k = M().screen.stdoutKind;
    if (k == Stream::Closed) return nullptr;
    return model::HandleOf(k == Stream::Console ? model::ConsoleOut : model::StdoutStream);
}

void SetCommandLine(const std::string& line) { M().process.commandLine = line; }

void AnswerMessageBoxes(std::vector<uint32_t> answers) {
    M().process.boxAnswers.assign(answers.begin(), answers.end());
}

}  // namespace sim
