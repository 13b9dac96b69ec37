// The last error: the Windows code that fits the errno of a failed call, and for a code the
// system's own text (the text of its errno), ended by CR LF as Windows ends its texts.
#include <cerrno>
#include <cstring>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

// Set by every call that fails, as GetLastError reads it.
uint32_t LastError;

// The Windows code of each errno (its first line here), and the errno whose text each code has
// (the code's first line): EEXIST is ERROR_FILE_EXISTS and gives its text to ERROR_ALREADY_EXISTS,
// EPIPE is a write's ERROR_NO_DATA and gives its text to a read's ERROR_BROKEN_PIPE.
struct ErrorPair { int error; uint32_t code; };
const ErrorPair ErrorCodes[] = {
    {ENOENT, ErrorFileNotFound},    {ENOTDIR, ErrorPathNotFound},
    {EACCES, ErrorAccessDenied},    {EPERM, ErrorAccessDenied},
    {EISDIR, ErrorAccessDenied},    {EBADF, ErrorInvalidHandle},
    {EBUSY, ErrorSharingViolation}, {ETXTBSY, ErrorSharingViolation},
    {EEXIST, ErrorFileExists},      {EEXIST, ErrorAlreadyExists},
    {EINVAL, ErrorInvalidParameter},
    {EPIPE, ErrorNoData},           {EPIPE, ErrorBrokenPipe},
    {EMFILE, 4},      // ERROR_TOO_MANY_OPEN_FILES
    {ENFILE, 4},
    {ENOMEM, 8},      // ERROR_NOT_ENOUGH_MEMORY
    {EXDEV, 17},      // ERROR_NOT_SAME_DEVICE
    {EROFS, 19},      // ERROR_WRITE_PROTECT
    {EIO, 1117},      // ERROR_IO_DEVICE
    {ENOSPC, 112},    // ERROR_DISK_FULL
    {ENOTEMPTY, 145}, // ERROR_DIR_NOT_EMPTY
    {ENAMETOOLONG, ErrorFilenameTooLong},
    {EFBIG, 223},     // ERROR_FILE_TOO_LARGE
    {EFAULT, 998},    // ERROR_NOACCESS
    {ELOOP, 1921},    // ERROR_CANT_RESOLVE_FILENAME
    {EDQUOT, 1295},   // ERROR_DISK_QUOTA_EXCEEDED
};

// FormatMessageA's text, the one the library holds until it calls LocalFree.
char MessageText[256];

}  // namespace

void SetError(uint32_t code) { LastError = code; }

uint32_t ErrorCodeOf(int error) {
    for (const ErrorPair& p : ErrorCodes)
        if (p.error == error) return p.code;
    return ErrnoCodeBit | static_cast<uint32_t>(error);
}

int ErrnoOf(uint32_t code) {
    if (code == 0) return 0;
    for (const ErrorPair& p : ErrorCodes)
        if (p.code == code) return p.error;
    if ((code & ~0xFFFFu) == ErrnoCodeBit) return static_cast<int>(code & 0xFFFF);
    return 0;
}

void SetErrorFromErrno(int error) { LastError = ErrorCodeOf(error); }

}  // namespace con32::posix

namespace con32::platform {

uint32_t GetLastError() { return posix::LastError; }

uint32_t FormatMessageA(uint32_t, uint32_t code, char** text) {
    *text = nullptr;
    int error = posix::ErrnoOf(code);
    // Code 0 is the success that every system has a text for.
    const char* system = code == 0 ? strerror_r(0, posix::MessageText, sizeof posix::MessageText)
                         : error != 0 ? strerror_r(error, posix::MessageText, sizeof posix::MessageText)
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

}  // namespace con32::platform
