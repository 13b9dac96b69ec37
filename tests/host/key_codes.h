// The PC keyboard's extended codes of the special keys, as TranslateKey hands them out with
// nothing held (or Shift), with Ctrl and with Alt: what the host tests and the keys fuzz target
// expect. Written with con32.h's names wherever it names the code, so that a wrong value would
// have to be wrong in the interface too, not only in a copy of the library's table.
#ifndef CON32_TEST_KEY_CODES_H
#define CON32_TEST_KEY_CODES_H

#include <cstdint>

#include "con32.h"

struct ExtendedKey {
    uint16_t virtualKey;
    uint8_t normal, ctrl, alt;
};

inline const ExtendedKey ExtendedKeys[] = {
    {0x25, KeyLeft, KeyCtrlLeft, KeyLeft},
    {0x27, KeyRight, KeyCtrlRight, KeyRight},
    {0x26, KeyUp, KeyCtrlUp, KeyUp},
    {0x28, KeyDown, KeyCtrlDown, KeyDown},
    {0x21, KeyPageUp, KeyCtrlPageUp, KeyPageUp},
    {0x22, KeyPageDown, KeyCtrlPageDown, KeyPageDown},
    {0x24, KeyHome, KeyCtrlHome, KeyHome},
    {0x23, KeyEnd, KeyCtrlEnd, KeyEnd},
    {0x2D, KeyInsert, KeyCtrlInsert, KeyInsert},
    {0x2E, KeyDelete, KeyCtrlDelete, KeyDelete},
    {0x6B, KeyPadPlus, 0x90, KeyPadPlus},    // keypad +
    {0x6D, KeyPadMinus, 0x8E, KeyPadMinus},  // keypad -
    {0x7A, KeyF11, KeyF11, KeyF11},
    {0x7B, KeyF12, KeyF12, KeyF12},
    {0xBD, 0x0C, 0x0C, 0x82},  // main keyboard's - and _
    {0xBB, 0x0D, 0x0D, 0x83},  // main keyboard's = and +
};

#endif
