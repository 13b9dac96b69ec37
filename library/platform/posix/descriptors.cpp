// Descriptors behind handles, and reads and writes that do what Windows' blocking ones do
// whatever the descriptor's flags: all of a write, after interruptions and partial writes, and a
// wait for room or for data where the descriptor was set non-blocking (by this program or by
// another that shares it, a terminal's or a pipe's).
#include <cerrno>

#include "platform/posix/posix.h"
#include "platform/posix/system_calls.h"

namespace con32::posix {
namespace {

// Waits until fd can be read or written (events), or has failed or hung up. False when the
// wait itself failed (an interruption is no failure).
bool WaitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    return sys::poll(&p, 1, -1) >= 0 || errno == EINTR;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

int AboveStandard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int high = sys::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    sys::close(fd);
    if (high < 0) errno = error == EINVAL ? EMFILE : error;  // EINVAL: none above 2 allowed
    return high;
}

bool LockForSharing(int fd, bool exclusive) {
    int result;
    do result = sys::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno == EBADF && exclusive) return LockForSharing(fd, false);
    return true;  // ENOLCK, EOPNOTSUPP and the like: no lock to be had here
}

size_t WriteAll(int fd, const void* bytes, size_t n, int* error) {
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    *error = 0;
    while (done < n) {
        ssize_t written = sys::write(fd, p + done, n - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && WouldBlock(errno) && WaitFor(fd, POLLOUT)) continue;
        *error = written < 0 ? errno : ENOSPC;  // a write of nothing: no room
        break;
    }
    return done;
}

ssize_t ReadWaiting(int fd, void* buffer, size_t n) {
    for (;;) {
        ssize_t got = sys::read(fd, buffer, n);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (!WouldBlock(errno) || !WaitFor(fd, POLLIN)) return -1;
    }
}

}  // namespace con32::posix
