// The last error: the Windows code that fits the errno of a failed call, and the errno whose
// text a code has (FormatMessageA gives the system's own text of that errno).
#include <cerrno>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

// The Windows code of each errno (its first line here), and the errno whose text each code has
// (the code's first line): EEXIST is ERROR_FILE_EXISTS and gives its text to ERROR_ALREADY_EXISTS,
// EPIPE is a write's ERROR_NO_DATA and gives its text to a read's ERROR_BROKEN_PIPE.
struct ErrorPair {
    int error;
    uint32_t code;
};
// Laid out by hand: two pairs a line in columns, and each code without a name of its own
// named beside it.
// clang-format off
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
// clang-format on

}  // namespace

uint32_t LastError;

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
