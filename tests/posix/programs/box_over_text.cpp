// Text of the program's own, in colours, then a message box over it, then more text: for the
// scenarios of what comes back when the box goes, with and without the terminal's alternate
// screen.
#include <con32.h>

int main() {
    SetTextAttr(0x1E);
    for (int row = 1; row <= 6; ++row) {
        PutText("program row ");
        PutUnsigned(static_cast<uint32_t>(row));
        PutText(" in yellow on blue");
        PutNewLine();
    }
    DialogNotify("Over the program's own rows.", "box");
    SetTextAttr(0x4F);
    PutText("after the box");
    SetTextAttr(0x07);
    PutNewLine();
    return 0;
}
