// The faults' calls (faults.h): each counts itself, runs what is due and fails, does less, or
// makes the system's own call.
#include "faults.h"

#include <signal.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/system_calls.h"

namespace faults {
namespace {

struct Armed {
    Fault fault;
    int matched = 0;
};
// Kept in the order of arming, which decides who strikes first. Strike hands out pointers into
// this vector, so a fault's callbacks must not arm or clear faults.
std::vector<Armed> Faults;
// Indexed by Call and sized by its last value, Open: a kind added after it needs a new bound here.
int Counts[static_cast<int>(Call::Open) + 1];

// The fault that strikes this call, or null. Every fault counts the calls it matches, struck
// by it or not.
Fault* Strike(Call call, int fd, bool waits) {
    // Counted before any fault is looked at, so CallsMade includes the calls that no fault
    // strikes.
    ++Counts[static_cast<int>(call)];
    Fault* struck = nullptr;
    for (Armed& a : Faults) {
        const Fault& f = a.fault;
        if (f.call != call || (f.fd >= 0 && f.fd != fd) || (f.waitsOnly && !waits)) continue;
        int n = ++a.matched;
        // With nth 2 and every 3, matched calls 2, 5 and 8 are struck; with every 0, call 2 alone.
        // The loop goes on after a hit so that later faults still count this call.
        if (!struck && (n == f.nth || (f.every > 0 && n > f.nth && (n - f.nth) % f.every == 0)))
            struck = &a.fault;
    }
    if (struck && struck->first) struck->first();
    return struck;
}

ssize_t Read(int fd, void* buffer, size_t count) {
    if (Fault* f = Strike(Call::Read, fd, false)) {
        // The comma sets errno and then returns -1; the system's read is not reached, so no input
        // is lost.
        if (f->error) return errno = f->error, -1;
        if (f->most && count > f->most) count = f->most;
    }
    return ::read(fd, buffer, count);
}

ssize_t Write(int fd, const void* bytes, size_t count) {
    if (Fault* f = Strike(Call::Write, fd, false)) {
        if (f->error) return errno = f->error, -1;
        if (f->most && count > f->most) count = f->most;
    }
    return ::write(fd, bytes, count);
}

int Poll(pollfd* fds, nfds_t count, int timeout) {
    // Only the first descriptor is compared with the fault's. An empty set passes -1, which only
    // faults for all descriptors match. A negative timeout does not count as a wait here.
    if (Fault* f = Strike(Call::Poll, count > 0 ? fds[0].fd : -1, timeout > 0))
        if (f->error) return errno = f->error, -1;
    return ::poll(fds, count, timeout);
}

int Tcsetattr(int fd, int when, const termios* settings) {
    Fault* f = Strike(Call::Tcsetattr, fd, false);
    if (f && f->error) return errno = f->error, -1;
    int done = ::tcsetattr(fd, when, settings);
    if (f && f->after) {
        // The callback may make calls that change errno, while the caller must see the one that
        // tcsetattr left.
        int saved = errno;
        f->after();
        errno = saved;
    }
    return done;
}

int Nanosleep(const timespec* duration, timespec* left) {
    if (Fault* f = Strike(Call::Nanosleep, -1, true))
        if (f->error) return errno = f->error, -1;
    return ::nanosleep(duration, left);
}

int Open(const char* path, int flags, mode_t mode) {
    if (Fault* f = Strike(Call::Open, -1, false))
        if (f->error) return errno = f->error, -1;
    return ::open(path, flags, mode);
}

}  // namespace

void Arm(Fault fault) {
    con32::posix::SystemCallTable& table = con32::posix::SystemCalls;
    // Replaces only the entry of this fault's kind; arming a second fault of the kind puts the
    // same function there again.
    switch (fault.call) {
    case Call::Read: table.read = Read; break;
    case Call::Write: table.write = Write; break;
    case Call::Poll: table.poll = Poll; break;
    case Call::Tcsetattr: table.tcsetattr = Tcsetattr; break;
    case Call::Nanosleep: table.nanosleep = Nanosleep; break;
    case Call::Open: table.open = Open; break;
    }
    // Checked before the new fault joins the list, or it would find itself. Only the first fault
    // of a kind resets the count; later ones let it run on.
    bool first = true;
    for (const Armed& a : Faults) first = first && a.fault.call != fault.call;
    if (first) Counts[static_cast<int>(fault.call)] = 0;
    Faults.push_back(Armed{std::move(fault)});
}

void Clear() {
    Faults.clear();
    // The counts are left as they are, so CallsMade can still be asked after Clear.
    con32::posix::SystemCalls = con32::posix::SystemCallTable{};
}

int CallsMade(Call call) { return Counts[static_cast<int>(call)]; }

void SignalEveryMillisecond() {
    struct sigaction action;
    // Leaves sa_flags at 0, thus without SA_RESTART: an interrupted read fails with EINTR instead
    // of being resumed by the system.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    itimerval every{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

}  // namespace faults
