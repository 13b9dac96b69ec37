// con32.h's constants: the system's own values where windows.h has them (checked as this file
// compiles), and what the real console gives a program that uses them.
#include "con32.h"
#include "harness.h"

// Static assertions tie the colour, control key and dialog constants to the Windows macros, so a
// value that differs stops the build. The two cases then use the constants at run time: one writes
// text and reads back the attributes of its cells, the other pushes key events and compares what
// PollKey returns. Both begin by clearing the console state they depend on, the screen or the
// input queue.
static_assert(ColourBlack == 0 && ColourBlue == FOREGROUND_BLUE &&
              ColourGreen == FOREGROUND_GREEN && ColourRed == FOREGROUND_RED &&
              ColourCyan == (FOREGROUND_BLUE | FOREGROUND_GREEN) &&
              ColourMagenta == (FOREGROUND_BLUE | FOREGROUND_RED) &&
              ColourBrown == (FOREGROUND_GREEN | FOREGROUND_RED) &&
              ColourLightGrey == (FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED) &&
              ColourDarkGrey == FOREGROUND_INTENSITY);
static_assert(ColourLightBlue == (ColourBlue | FOREGROUND_INTENSITY) &&
              ColourLightGreen == (ColourGreen | FOREGROUND_INTENSITY) &&
              ColourLightCyan == (ColourCyan | FOREGROUND_INTENSITY) &&
              ColourLightRed == (ColourRed | FOREGROUND_INTENSITY) &&
              ColourLightMagenta == (ColourMagenta | FOREGROUND_INTENSITY) &&
              ColourYellow == (ColourBrown | FOREGROUND_INTENSITY) &&
              ColourWhite == (ColourLightGrey | FOREGROUND_INTENSITY));
// Multiplying by 16 moves a colour from the low four attribute bits to the background bits, so a
// pair is formed by adding: ColourYellow + ColourBlue * 16 is 14 + 16 = 30.
static_assert(ColourBlue * 16 == BACKGROUND_BLUE &&
              ColourWhite * 16 ==
                  (BACKGROUND_BLUE | BACKGROUND_GREEN | BACKGROUND_RED | BACKGROUND_INTENSITY));
static_assert(ControlRightAlt == RIGHT_ALT_PRESSED && ControlLeftAlt == LEFT_ALT_PRESSED &&
              ControlRightCtrl == RIGHT_CTRL_PRESSED && ControlLeftCtrl == LEFT_CTRL_PRESSED &&
              ControlShift == SHIFT_PRESSED && ControlNumLock == NUMLOCK_ON &&
              ControlScrollLock == SCROLLLOCK_ON && ControlCapsLock == CAPSLOCK_ON &&
              ControlEnhanced == ENHANCED_KEY);
static_assert(DialogYes == IDYES && DialogNo == IDNO);

CONSOLE_TEST(TextInAColourPairOfTheConstantsCarriesThatAttribute) {
    harness::ResetScreen();
    SetTextAttr(ColourYellow + ColourBlue * 16);
    PutText("x");
    // The new attribute must apply to later text only: the cell that holds x keeps the first one.
    SetTextAttr(ColourLightGrey);
    PutText("y");
    CHECK_EQ(harness::AttrAt(0, 0),
             FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
    CHECK_EQ(harness::AttrAt(1, 0), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    harness::ResetScreen();
}

CONSOLE_TEST(KeysOfTheConsoleComeAsTheConstantsNameThem) {
    DiscardInput();
    struct Case {
        WORD vk;
        WORD scan;
        DWORD state;
        uint8_t code;
    };
    // Function keys are reached by counting from a base, so KeyF1 + 4 is F5 and KeyShiftF1 + 1 is
    // Shift+F2. The last row expects F12 under right Alt to come as KeyF12, with the modifier
    // visible in the state alone.
    const Case cases[] = {
        {VK_UP, 0x48, ENHANCED_KEY, KeyUp},
        {VK_LEFT, 0x4B, ControlLeftCtrl | ControlEnhanced, KeyCtrlLeft},
        {VK_F5, 0x3F, 0, KeyF1 + 4},
        {VK_F2, 0x3C, ControlShift, KeyShiftF1 + 1},
        {VK_F12, 0x58, ControlRightAlt | ControlEnhanced, KeyF12},
    };
    for (const Case& c : cases) {
        harness::PushKey(c.vk, c.scan, 0, c.state);
        KeyStroke key{};
        CHECK(PollKey(&key));
        CHECK_EQ(key.scanCode, c.code);
        CHECK_EQ(key.controlKeyState, c.state);
    }
}
