// Faults of the POSIX port's system calls, for its tests: calls of the tests' own put into the
// port's table (platform/posix/system_calls.h). A fault names a kind of call and which of the
// calls of that kind it strikes (counted from 1 since it was armed, among those on its
// descriptor, or those that wait): such a call fails with the fault's errno, or does less than
// asked (a read or a write of at most so many bytes), or lets something happen first or, for a
// change of the settings, just after (bytes typed at the terminal just then). The table is the
// process's: a test arms faults in the process that makes the calls (a child of its own, or a
// test program), and Clear leaves the system's own calls in place again.
#ifndef CON32_TESTS_POSIX_FAULTS_H
#define CON32_TESTS_POSIX_FAULTS_H

#include <cstddef>
#include <functional>

namespace faults {

enum class Call { Read, Write, Poll, Tcsetattr, Nanosleep, Open };

struct Fault {
    Call call;
    int error = 0;           // the errno the call fails with; 0: it goes on, as below
    size_t most = 0;         // error 0: a read or a write takes at most this many bytes (0: all)
    int nth = 1;             // the first call struck
    int every = 0;           // 0: that call alone; N: it and every Nth call after it
    int fd = -1;             // only calls on this descriptor (-1: all)
    bool waitsOnly = false;  // poll: only calls that wait a while (a timeout above 0)
    std::function<void()> first;  // run as a call is struck, before it fails or goes on
    std::function<void()> after;  // Tcsetattr: run once a call struck went on and returned
};

// Arms a fault. Each fault counts the calls it matches; a call that several strike takes the
// first armed.
void Arm(Fault fault);
// No fault, and the system's own calls in the table.
void Clear();
// The calls of a kind made since the first fault of that kind was armed.
int CallsMade(Call call);

// Interruptions that really come: a timer's signal every millisecond, whose handler does
// nothing and asks for no call to be made again, so that the waits and reads it interrupts fail
// with EINTR.
void SignalEveryMillisecond();

}  // namespace faults

#endif
