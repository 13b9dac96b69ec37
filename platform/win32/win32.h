// What the files of the win32 port share. The port is split by what programs use together, so
// that a program imports from kernel32 and user32 only the functions its operations call.
// Of the library, only the files of this folder include <windows.h>.
#ifndef CON32_WIN32_H
#define CON32_WIN32_H

#include <cstdint>

#include <windows.h>

#include "platform/platform.h"

namespace con32::platform {

static_assert(sizeof(DWORD) == sizeof(uint32_t), "counts go to the system as they are");
inline DWORD* Count(uint32_t* count) { return reinterpret_cast<DWORD*>(count); }

}  // namespace con32::platform

#endif
