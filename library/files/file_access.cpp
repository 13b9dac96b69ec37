// File access by handle: each operation is one system call with fixed arguments, and the
// handle, count or result goes back to the caller as the system gave it. No buffering, no
// text conversion, no record of open files.
#include "con32.h"
#include "console/line_input.h"
#include "platform/platform.h"

namespace con32 {
namespace {

using platform::CreateAlways, platform::FileAttributeNormal, platform::GenericRead,
    platform::GenericWrite, platform::OpenExisting, platform::ShareNone;

// The count of bytes a write took; only FileWriteBytes uses it.
uint32_t FileWriteCount;

}  // namespace

// Creates the file, or truncates it to nothing; the open blocks every other open of it.
extern "C" FileHandle FileOpenWrite(const char* name) {
    return platform::CreateFileA(name, GenericWrite, ShareNone, CreateAlways, FileAttributeNormal);
}

// Opens an existing file only; the last error says why when it fails.
extern "C" FileHandle FileOpenRead(const char* name) {
    return platform::CreateFileA(name, GenericRead, ShareNone, OpenExisting, FileAttributeNormal);
}

extern "C" UnsignedResult FileReadBytes(FileHandle h, void* buffer, uint32_t mostBytes) {
    if (!platform::ReadFile(h, buffer, mostBytes, &ReadCount))
        return UnsignedResult{platform::GetLastError(), true};
    return UnsignedResult{ReadCount, false};
}

// A failed write shows only as a count below the one asked for.
extern "C" uint32_t FileWriteBytes(FileHandle h, const void* buffer, uint32_t count) {
    platform::WriteFile(h, buffer, count, &FileWriteCount);
    return FileWriteCount;
}

extern "C" uint32_t FileClose(FileHandle h) {
    return static_cast<uint32_t>(platform::CloseHandle(h));
}

}  // namespace con32
