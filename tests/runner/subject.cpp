// The program that the runner's own tests grade: it asks for a name and greets. Built once as
// it should be (right.exe) and once for each way a submission can go wrong (SUBJECT_FAULT).
#include <windows.h>

#include "con32.h"

namespace {
enum Fault { None, WrongScreen, WrongCursor, WrongOutput, WrongExit, WrongPrompt, Hang, Crash };
#ifdef SUBJECT_FAULT
constexpr Fault fault = SUBJECT_FAULT;
#else
constexpr Fault fault = None;
#endif
}  // namespace

int main() {
    PutText(fault == WrongPrompt ? "Your name: " : "Name? ");  // the scenarios wait for "Name?"
    char name[40];
    GetLine(name, sizeof name);
    PutText(fault == WrongScreen ? "Hullo, " : "Hello, ");
    PutText(name);
    PutText(fault == WrongOutput ? "! " : "!");  // a blank the screen hides and the output holds
    PutNewLine();
    if (fault == WrongCursor) MoveCursor(4, 6);
    if (fault == WrongExit) return 3;
    if (fault == Hang) Sleep(INFINITE);
    if (fault == Crash) {
        // a write into the program's own code, which is read-only: an access violation
        int* volatile code = reinterpret_cast<int*>(&main);
        *code = 1;
    }
    return 0;
}
