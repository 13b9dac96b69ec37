/* examples/assignment/greeting.asm in C (compiled as C++: con32.h is a C++ header). */
#include <con32.h>

int main(void) {
    char name[64];
    PutText("Name? ");
    GetLine(name, sizeof name);
    PutText("Hello, ");
    PutText(name);
    PutText("!");
    PutNewLine();
    return 0;
}
