// Files and streams by descriptor: the standard handles, files, and streams that are not
// terminals, with the results and last errors that the Windows calls give.
#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/posix.h"
#include "platform/posix/system_calls.h"

namespace con32::posix {
namespace {

// A file name in code page 1252, as the file system spells it (UTF-8).
bool SystemName(const char* name, char* out, size_t size) {
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        char utf8[4];
        size_t length = PutUtf8(UnicodeOf1252(*p), utf8);
        if (n + length >= size) return false;
        std::memcpy(out + n, utf8, length);
        n += length;
    }
    out[n] = 0;
    return true;
}

// A name that does not exist: Windows tells a missing file (2) from a missing folder (3).
uint32_t MissingNameCode(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr || slash == path) return platform::ErrorFileNotFound;
    char folder[PATH_MAX];
    size_t n = static_cast<size_t>(slash - path);
    if (n >= sizeof folder) return platform::ErrorPathNotFound;
    std::memcpy(folder, path, n);
    folder[n] = 0;
    struct stat st;
    return sys::stat(folder, &st) == 0 && S_ISDIR(st.st_mode) ? platform::ErrorFileNotFound
                                                              : platform::ErrorPathNotFound;
}

void SetOpenError(int error, const char* path) {
    if (error == ENOENT) posix::SetError(MissingNameCode(path));
    else posix::SetErrorFromErrno(error);
}

bool IsStream(int fd) {
    struct stat st;
    return sys::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A descriptor that failed for EBADF: one open for the other direction only is Windows'
// access denied, a closed one an invalid handle.
void SetDescriptorError(int fd, int error) {
    if (error == EBADF && sys::fcntl(fd, F_GETFL) != -1)
        posix::SetError(platform::ErrorAccessDenied);
    else posix::SetErrorFromErrno(error);
}

}  // namespace
}  // namespace con32::posix

namespace con32::platform {

namespace sys = posix::sys;

Handle GetStdHandle(uint32_t which) {
    int fd = which == StdInputHandle               ? 0
             : which == StdOutputHandle            ? 1
             : which == static_cast<uint32_t>(-12) ? 2
                                                   : -1;
    if (fd < 0) {
        posix::SetError(ErrorInvalidHandle);
        return InvalidHandle;
    }
    // A standard handle that the process was started without is none at all.
    return sys::fcntl(fd, F_GETFD) == -1 ? nullptr : posix::HandleOf(fd);
}

uint32_t GetFileType(Handle h) {
    struct stat st;
    if (sys::fstat(posix::FdOf(h), &st) != 0) {
        posix::SetError(ErrorInvalidHandle);
        return FileTypeUnknown;
    }
    if (S_ISCHR(st.st_mode)) return FileTypeChar;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileTypePipe;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode)) return FileTypeDisk;
    return FileTypeUnknown;
}

int PeekNamedPipe(Handle pipe, uint32_t* available) {
    *available = 0;
    int fd = posix::FdOf(pipe);
    if (!posix::IsStream(fd)) {
        posix::SetError(ErrorInvalidHandle);
        return 0;
    }
    int n = 0;
    if (sys::ioctl(fd, FIONREAD, &n) != 0) {
        posix::SetErrorFromErrno(errno);
        return 0;
    }
    if (n == 0) {
        // Empty: a writer that has gone leaves a broken pipe, one that is still there nothing yet.
        pollfd p{fd, POLLIN, 0};
        if (sys::poll(&p, 1, 0) > 0 && (sys::ioctl(fd, FIONREAD, &n) != 0 || n == 0)) {
            posix::SetError(ErrorBrokenPipe);
            return 0;
        }
    }
    *available = static_cast<uint32_t>(n);
    return 1;
}

Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t) {
    char path[PATH_MAX];
    if (name == nullptr || *name == 0) {
        posix::SetError(ErrorPathNotFound);
        return InvalidHandle;
    }
    if (!posix::SystemName(name, path, sizeof path)) {
        posix::SetError(posix::ErrorFilenameTooLong);
        return InvalidHandle;
    }
    if (disposition != CreateAlways && disposition != OpenExisting) {
        posix::SetError(ErrorInvalidParameter);
        return InvalidHandle;
    }
    int flags = O_CLOEXEC | O_NOCTTY;
    if ((access & GenericRead) && (access & GenericWrite)) flags |= O_RDWR;
    else if (access & GenericWrite) flags |= O_WRONLY;
    else flags |= O_RDONLY;

    // Whether the file was there decides the last error of a success, so it is created apart;
    // and it is emptied only once no other open holds it.
    bool existed = true;
    int fd = -1;
    if (disposition == CreateAlways) {
        fd = sys::open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) existed = false;
        else if (errno != EEXIST) return posix::SetOpenError(errno, path), InvalidHandle;
    }
    if (fd < 0) fd = sys::open(path, flags);
    if (fd < 0) return posix::SetOpenError(errno, path), InvalidHandle;

    struct stat st;
    if (sys::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // Windows opens no folder as a file
        sys::close(fd);
        posix::SetError(ErrorAccessDenied);
        return InvalidHandle;
    }
    // A file this open made goes again when the open fails after all.
    auto fail = [&](uint32_t code) {
        if (fd >= 0) sys::close(fd);
        if (!existed) sys::unlink(path);
        posix::SetError(code);
        return InvalidHandle;
    };
    if (!posix::LockForSharing(fd, shareMode == ShareNone)) return fail(ErrorSharingViolation);
    if (existed && disposition == CreateAlways && sys::ftruncate(fd, 0) != 0)
        return fail(posix::ErrorCodeOf(errno));
    fd = posix::AboveStandard(fd);
    if (fd < 0) return fail(posix::ErrorCodeOf(errno));
    posix::SetError(existed && disposition == CreateAlways ? ErrorAlreadyExists : ErrorSuccess);
    return posix::HandleOf(fd);
}

int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read) {
    *read = 0;
    int fd = posix::FdOf(h);
    ssize_t n = posix::ReadWaiting(fd, buffer, count);
    if (n < 0) {
        posix::SetDescriptorError(fd, errno);
        return 0;
    }
    // The end of a pipe is a broken pipe on Windows, not a read of nothing.
    if (n == 0 && count > 0 && posix::IsStream(fd)) {
        posix::SetError(ErrorBrokenPipe);
        return 0;
    }
    *read = static_cast<uint32_t>(n);
    return 1;
}

int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    int fd = posix::FdOf(h);
    if (sys::fcntl(fd, F_GETFD) == -1) {
        posix::SetError(ErrorInvalidHandle);
        return 0;
    }
    // A pipe whose reader has gone fails the write, as on Windows, instead of ending the process.
    bool stream = posix::IsStream(fd);
    sigset_t pipeSignal, before;
    if (stream) {
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigprocmask(SIG_BLOCK, &pipeSignal, &before);
    }
    int error;
    uint32_t done = static_cast<uint32_t>(posix::WriteAll(fd, buffer, count, &error));
    if (stream) {
        timespec none{0, 0};
        if (error == EPIPE && !sigismember(&before, SIGPIPE))
            sigtimedwait(&pipeSignal, nullptr, &none);
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    *written = done;
    if (error != 0) {
        posix::SetDescriptorError(fd, error);
        return 0;
    }
    return 1;
}

int CloseHandle(Handle h) {
    if (sys::close(posix::FdOf(h)) != 0) {
        posix::SetErrorFromErrno(errno);
        return 0;
    }
    return 1;
}

}  // namespace con32::platform
