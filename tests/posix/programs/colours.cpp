// Text in colours for the colour scenario: the screen cleared in yellow on blue, then a row of
// each kind of attribute (the terminal's own colours for light grey on black, the bright and the
// dark of both foreground and background), and the attribute read back. A key ends it.
#include <con32.h>

namespace {
void Show(uint16_t attribute, const char* text) {
    SetTextAttr(attribute);
    PutText(text);
}
}  // namespace

int main() {
    SetTextAttr(0x1E);
    ClearConsole();
    PutText("yellow on blue");
    PutNewLine();
    Show(0x07, "grey on black");
    Show(0x1E, " ");
    Show(0x4F, "white on red");
    Show(0x1E, " ");
    Show(0x70, "black on grey");
    PutNewLine();
    Show(0x0A, "green on black");
    Show(0x1E, " ");
    Show(0x80, "black on dark grey");
    Show(0x1E, " ");
    Show(0x08, "dark grey on black");
    SetTextAttr(0x1E);
    PutNewLine();
    PutText("attribute ");
    PutHexSized(GetTextAttr(), 2);
    WaitKey();
    return 0;
}
