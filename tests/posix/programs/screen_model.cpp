// Text that the library must place as a Windows console does, for the screen-model scenario, on
// a screen 20 columns wide and 7 rows high: rows that the screen moves up past its top once the
// text reaches its bottom, a tab, a backspace, a row that is just full (the cursor goes to the
// next row at once, so the line break after it leaves an empty row), and colours carried into
// the row that a long text wraps onto, a new row at the bottom.
#include <con32.h>

int main() {
    SetTextAttr(0x1E);
    PutText("moves away 1");
    PutNewLine();
    PutText("moves away 2");
    PutNewLine();
    PutText("tab\tx");
    PutNewLine();
    PutText("abc\bd");
    PutNewLine();
    SetTextAttr(0x4F);
    PutText("a row just 20 wide!!");
    PutNewLine();
    SetTextAttr(0x2F);
    PutText("green text that wraps onto the next row");
    PutNewLine();
    SetTextAttr(0x70);
    PutText("end");
    return 0;
}
