// The table of the port's system calls (system_calls.h): empty, so every call is the system's own
// until a test puts one in.
#include "platform/posix/system_calls.h"

namespace con32::posix {

SystemCallTable SystemCalls;

}  // namespace con32::posix
