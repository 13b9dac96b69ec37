// The report of the calling thread's last system error: "Error ", the code, ": " and the
// system's own text for the code.
#include "con32.h"
#include "platform/platform.h"

namespace con32 {

namespace {

// From the system, allocating the text; inserts such as %1 are left as they stand, since no
// arguments go with the call.
constexpr uint32_t MessageFlags =
    platform::FormatAllocateBuffer | platform::FormatFromSystem | platform::FormatIgnoreInserts;

// Taken before anything is written: the console calls that follow may change the last error.
uint32_t ErrorCode;
// The system's text for ErrorCode while the report runs; released before it returns.
char* MessageText;

}  // namespace

extern "C" void ShowLastError() {
    ErrorCode = platform::GetLastError();
    PutText("Error ");
    PutUnsigned(ErrorCode);
    PutText(": ");
    if (platform::FormatMessageA(MessageFlags, ErrorCode, &MessageText) == 0) {
        // No text exists for the code and nothing was allocated: end the line instead.
        PutNewLine();
        return;
    }
    PutText(MessageText);
    platform::LocalFree(MessageText);
    MessageText = nullptr;
}

}  // namespace con32
