// The port's system calls, each through one table, so that a test can put a call of its own in
// the place of any of them: to make the Nth call of a kind fail, once or from then on, with the
// errno of its choice, or do less than it was asked (tests/posix/faults.h does so). An empty
// entry is the system's own call: the table holds nothing until a test fills it, and costs a
// program no bytes of its file. Calls of the process about itself (signals, the clock, its end)
// cannot fail from outside and are made directly.
#ifndef CON32_PLATFORM_POSIX_SYSTEM_CALLS_H
#define CON32_PLATFORM_POSIX_SYSTEM_CALLS_H

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace con32::posix {

// The port and whoever fills the table agree on these types (a test is built as the port is).
static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8,
              "build with _FILE_OFFSET_BITS=64 and _TIME_BITS=64, as the port is");

struct SystemCallTable {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* bytes, size_t count);
    int (*poll)(pollfd* fds, nfds_t count, int timeout);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*fcntl)(int fd, int command, int argument);
    int (*fstat)(int fd, struct stat* status);
    int (*stat)(const char* path, struct stat* status);
    int (*isatty)(int fd);
    int (*tcgetattr)(int fd, termios* settings);
    int (*tcsetattr)(int fd, int when, const termios* settings);
    int (*tcflush)(int fd, int queue);
    int (*flock)(int fd, int operation);
    int (*ftruncate)(int fd, off_t length);
    int (*unlink)(const char* path);
    int (*pipe2)(int fds[2], int flags);
    int (*nanosleep)(const timespec* duration, timespec* left);
};
// Shared by every file of the port; only tests write it.
extern SystemCallTable SystemCalls;

// The calls as the port makes them: the table's entry where a test put one, else the system's.
namespace sys {

inline int open(const char* path, int flags, mode_t mode = 0) {
    return SystemCalls.open ? SystemCalls.open(path, flags, mode) : ::open(path, flags, mode);
}
inline int close(int fd) { return SystemCalls.close ? SystemCalls.close(fd) : ::close(fd); }
inline ssize_t read(int fd, void* buffer, size_t count) {
    return SystemCalls.read ? SystemCalls.read(fd, buffer, count) : ::read(fd, buffer, count);
}
inline ssize_t write(int fd, const void* bytes, size_t count) {
    return SystemCalls.write ? SystemCalls.write(fd, bytes, count) : ::write(fd, bytes, count);
}
inline int poll(pollfd* fds, nfds_t count, int timeout) {
    return SystemCalls.poll ? SystemCalls.poll(fds, count, timeout) : ::poll(fds, count, timeout);
}
inline int ioctl(int fd, unsigned long request, void* argument) {
    return SystemCalls.ioctl ? SystemCalls.ioctl(fd, request, argument)
                             : ::ioctl(fd, request, argument);
}
inline int fcntl(int fd, int command, int argument = 0) {
    return SystemCalls.fcntl ? SystemCalls.fcntl(fd, command, argument)
                             : ::fcntl(fd, command, argument);
}
inline int fstat(int fd, struct stat* status) {
    return SystemCalls.fstat ? SystemCalls.fstat(fd, status) : ::fstat(fd, status);
}
inline int stat(const char* path, struct stat* status) {
    return SystemCalls.stat ? SystemCalls.stat(path, status) : ::stat(path, status);
}
inline int isatty(int fd) { return SystemCalls.isatty ? SystemCalls.isatty(fd) : ::isatty(fd); }
inline int tcgetattr(int fd, termios* settings) {
    return SystemCalls.tcgetattr ? SystemCalls.tcgetattr(fd, settings) : ::tcgetattr(fd, settings);
}
inline int tcsetattr(int fd, int when, const termios* settings) {
    return SystemCalls.tcsetattr ? SystemCalls.tcsetattr(fd, when, settings)
                                 : ::tcsetattr(fd, when, settings);
}
inline int tcflush(int fd, int queue) {
    return SystemCalls.tcflush ? SystemCalls.tcflush(fd, queue) : ::tcflush(fd, queue);
}
inline int flock(int fd, int operation) {
    return SystemCalls.flock ? SystemCalls.flock(fd, operation) : ::flock(fd, operation);
}
inline int ftruncate(int fd, off_t length) {
    return SystemCalls.ftruncate ? SystemCalls.ftruncate(fd, length) : ::ftruncate(fd, length);
}
inline int unlink(const char* path) {
    return SystemCalls.unlink ? SystemCalls.unlink(path) : ::unlink(path);
}
inline int pipe2(int fds[2], int flags) {
    return SystemCalls.pipe2 ? SystemCalls.pipe2(fds, flags) : ::pipe2(fds, flags);
}
inline int nanosleep(const timespec* duration, timespec* left) {
    return SystemCalls.nanosleep ? SystemCalls.nanosleep(duration, left)
                                 : ::nanosleep(duration, left);
}

}  // namespace sys
}  // namespace con32::posix

#endif
