// What the files of the win32 port share. Each platform call is in the file of its section of
// platform.h, as in every port; a program imports the functions of the files whose calls it
// makes, so user32 (MessageBoxA, alone in message_boxes.cpp) only where it shows a box.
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
