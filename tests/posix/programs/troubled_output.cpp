// A screen drawn while the port's writes to the terminal are cut short, interrupted and refused
// as a full non-blocking terminal refuses them (EAGAIN), each in turn (tests/posix/faults.h):
// the screen shows all of it, colours and all, as it would without them.
#include <cerrno>

#include <con32.h>

#include "tests/posix/faults.h"

int main() {
    // Of every three writes to the standard output: one takes at most five bytes, one is
    // interrupted, one would block.
    faults::Fault cut{faults::Call::Write};
    cut.most = 5;
    cut.every = 3;
    cut.fd = 1;
    faults::Fault interrupted = cut, refused = cut;
    interrupted.most = 0;
    interrupted.error = EINTR;
    interrupted.nth = 2;
    refused.most = 0;
    refused.error = EAGAIN;
    refused.nth = 3;
    for (const faults::Fault& f : {cut, interrupted, refused}) faults::Arm(f);

    SetTextAttr(0x1E);
    PutText("Yellow on blue, written five bytes at a time at most");
    SetTextAttr(0x07);
    PutNewLine();
    for (uint32_t row = 1; row <= 4; ++row) {
        PutText("row ");
        PutUnsigned(row);
        PutText(": the quick brown fox jumps over the lazy dog");
        PutNewLine();
    }
    SetTextAttr(0x4F);
    PutText("a line in white on red that is longer than the screen is wide, so it wraps");
    SetTextAttr(0x07);
    MoveCursor(9, 20);
    PutText("moved here");
    MoveCursor(10, 0);
    PutText("Press a key");
    WaitKey();
    return 0;
}
