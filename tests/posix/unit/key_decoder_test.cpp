// What the terminal sends for each key, decoded into the key event a Windows console gives for
// it (the values Wine's console gives for the same keys typed into a tmux pane, and Windows'
// own where Wine gives none or differs: the gray navigation keys' ENHANCED_KEY, 0x100).
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/posix.h"

namespace {

using namespace con32;

// A single-byte charset in which every byte is a character (ISO 8859-1), as a locale of one
// would read the terminal's bytes.
uint32_t TakeLatin1(const unsigned char* bytes, size_t, size_t* length) {
    *length = 1;
    return bytes[0];
}

struct Case {
    const char* name;
    std::string bytes;
    uint16_t virtualKey;
    uint8_t scanCode;
    char character;
    uint32_t state;
    // How the locale reads bytes above 0x7F: UTF-8, or in the C locale UTF-8 where they are
    // and else Alt sent as the eighth bit, or a single-byte charset.
    posix::CharacterReader read = posix::TakeUtf8;
    // Whose forms the bytes are, where terminals give the same ones other meanings.
    posix::KeyDialect dialect = posix::KeyDialect::Xterm;
};

constexpr posix::KeyDialect Rxvt = posix::KeyDialect::Rxvt;

const Case Keys[] = {
    {"a", "a", 0x41, 0x1E, 'a', 0},
    {"A", "A", 0x41, 0x1E, 'A', 0x10},
    {"z", "z", 0x5A, 0x2C, 'z', 0},
    {"1", "1", 0x31, 0x02, '1', 0},
    {"0", "0", 0x30, 0x0B, '0', 0},
    {"!", "!", 0x31, 0x02, '!', 0x10},
    {"-", "-", 0xBD, 0x0C, '-', 0},
    {"_", "_", 0xBD, 0x0C, '_', 0x10},
    {"=", "=", 0xBB, 0x0D, '=', 0},
    {"+", "+", 0xBB, 0x0D, '+', 0x10},
    {"~", "~", 0xC0, 0x29, '~', 0x10},
    {"Space", " ", 0x20, 0x39, ' ', 0},
    {"Tab", "\t", 0x09, 0x0F, '\t', 0},
    {"Enter", "\r", 0x0D, 0x1C, '\r', 0},
    {"Ctrl+Enter", "\n", 0x0D, 0x1C, '\n', 0x08},
    {"Backspace", "\x7f", 0x08, 0x0E, '\b', 0},
    {"Ctrl+H", "\b", 0x48, 0x23, '\b', 0x08},
    {"Ctrl+A", "\x01", 0x41, 0x1E, 0x01, 0x08},
    {"Ctrl+C", "\x03", 0x43, 0x2E, 0x03, 0x08},
    {"Ctrl+Z", "\x1a", 0x5A, 0x2C, 0x1A, 0x08},
    {"Ctrl+Space", std::string(1, '\0'), 0x32, 0x03, 0, 0x18},
    {"Ctrl+backslash", "\x1c", 0xDC, 0x2B, 0x1C, 0x08},
    {"Escape", "\x1b", 0x1B, 0x01, 0x1B, 0},
    {"Alt+a", "\033a", 0x41, 0x1E, 'a', 0x02},
    {"Alt+A", "\033A", 0x41, 0x1E, 'A', 0x12},
    {"Ctrl+Alt+a", "\x1b\x01", 0x41, 0x1E, 0x01, 0x0A},
    {"Alt+1", "\0331", 0x31, 0x02, '1', 0x02},
    {"Alt+Tab", "\x1b\t", 0x09, 0x0F, '\t', 0x02},
    {"Alt+Backspace", "\x1b\x7f", 0x08, 0x0E, '\b', 0x02},
    {"Alt+Space", "\x1b ", 0x20, 0x39, ' ', 0x02},
    {"Alt+Enter", "\x1b\r", 0x0D, 0x1C, '\r', 0x02},
    {"Alt+[", "\x1b[", 0xDB, 0x1A, '[', 0x02},
    {"Alt+Escape", "\x1b\x1b", 0x1B, 0x01, 0x1B, 0x02},
    // Cursor and editing keys: xterm's, tmux's, rxvt's and the Linux console's forms.
    {"Up", "\x1b[A", 0x26, 0x48, 0, 0x100},
    {"Down", "\x1b[B", 0x28, 0x50, 0, 0x100},
    {"Right", "\x1b[C", 0x27, 0x4D, 0, 0x100},
    {"Left", "\x1b[D", 0x25, 0x4B, 0, 0x100},
    {"Left in cursor-key mode", "\x1bOD", 0x25, 0x4B, 0, 0x100},
    {"Home", "\x1b[1~", 0x24, 0x47, 0, 0x100},
    {"Home as H", "\x1b[H", 0x24, 0x47, 0, 0x100},
    {"Home as 7~", "\x1b[7~", 0x24, 0x47, 0, 0x100},
    {"End", "\x1b[4~", 0x23, 0x4F, 0, 0x100},
    {"End as F", "\x1bOF", 0x23, 0x4F, 0, 0x100},
    {"Insert", "\x1b[2~", 0x2D, 0x52, 0, 0x100},
    {"Delete", "\x1b[3~", 0x2E, 0x53, 0, 0x100},
    {"Page Up", "\x1b[5~", 0x21, 0x49, 0, 0x100},
    {"Page Down", "\x1b[6~", 0x22, 0x51, 0, 0x100},
    {"Shift+Left", "\x1b[1;2D", 0x25, 0x4B, 0, 0x110},
    {"Alt+Left", "\x1b[1;3D", 0x25, 0x4B, 0, 0x102},
    {"Ctrl+Left", "\x1b[1;5D", 0x25, 0x4B, 0, 0x108},
    {"Ctrl+Shift+Left", "\x1b[1;6D", 0x25, 0x4B, 0, 0x118},
    {"Ctrl+Alt+Left", "\x1b[1;7D", 0x25, 0x4B, 0, 0x10A},
    {"Meta+Up", "\x1b[1;9A", 0x26, 0x48, 0, 0x102},
    {"Ctrl+Home", "\x1b[1;5H", 0x24, 0x47, 0, 0x108},
    {"Ctrl+Delete", "\x1b[3;5~", 0x2E, 0x53, 0, 0x108},
    {"Shift+Page Up", "\x1b[5;2~", 0x21, 0x49, 0, 0x110},
    {"Alt+Up (rxvt)", "\x1b\x1b[A", 0x26, 0x48, 0, 0x102},
    {"Shift+Up (rxvt)", "\x1b[a", 0x26, 0x48, 0, 0x110},
    {"Ctrl+Up (rxvt)", "\x1bOa", 0x26, 0x48, 0, 0x108},
    {"Shift+Delete (rxvt)", "\x1b[3$", 0x2E, 0x53, 0, 0x110},
    {"Ctrl+Insert (rxvt)", "\x1b[2^", 0x2D, 0x52, 0, 0x108},
    {"Up in cursor-key mode", "\x1bOA", 0x26, 0x48, 0, 0x100},
    {"Shift+Insert", "\x1b[2;2~", 0x2D, 0x52, 0, 0x110},
    {"Ctrl+End (rxvt)", "\x1b[8^", 0x23, 0x4F, 0, 0x108},
    {"Shift+Page Down (rxvt)", "\x1b[6$", 0x22, 0x51, 0, 0x110},
    {"Alt+Delete as ESC before it", "\x1b\x1b[3~", 0x2E, 0x53, 0, 0x102},
    {"Shift+Tab", "\x1b[Z", 0x09, 0x0F, '\t', 0x10},
    // Function keys.
    {"F1", "\x1bOP", 0x70, 0x3B, 0, 0},
    {"F4", "\x1bOS", 0x73, 0x3E, 0, 0},
    {"F1 (Linux console)", "\x1b[[A", 0x70, 0x3B, 0, 0},
    {"F5 (Linux console)", "\x1b[[E", 0x74, 0x3F, 0, 0},
    {"F1 as 11~", "\x1b[11~", 0x70, 0x3B, 0, 0},
    {"F5", "\x1b[15~", 0x74, 0x3F, 0, 0},
    {"F6", "\x1b[17~", 0x75, 0x40, 0, 0},
    {"F10", "\x1b[21~", 0x79, 0x44, 0, 0},
    {"F11", "\x1b[23~", 0x7A, 0x57, 0, 0},
    {"F12", "\x1b[24~", 0x7B, 0x58, 0, 0},
    {"Shift+F1", "\x1b[1;2P", 0x70, 0x3B, 0, 0x10},
    {"Ctrl+F1", "\x1b[1;5P", 0x70, 0x3B, 0, 0x08},
    {"Alt+F1", "\x1b[1;3P", 0x70, 0x3B, 0, 0x02},
    {"Shift+F1 (SS3)", "\x1bO2P", 0x70, 0x3B, 0, 0x10},
    {"Shift+F3", "\x1b[1;2R", 0x72, 0x3D, 0, 0x10},
    {"Ctrl+F3", "\x1b[1;5R", 0x72, 0x3D, 0, 0x08},
    {"F3 as CSI R", "\x1b[R", 0x72, 0x3D, 0, 0},
    {"Ctrl+F5", "\x1b[15;5~", 0x74, 0x3F, 0, 0x08},
    {"Shift+F12", "\x1b[24;2~", 0x7B, 0x58, 0, 0x10},
    // rxvt and the Linux console: Shift with F3 to F10 as F13 to F20, Ctrl+Shift ending in ^.
    {"Shift+F3 (rxvt)", "\x1b[25~", 0x72, 0x3D, 0, 0x10},
    {"Shift+F4 (rxvt)", "\x1b[26~", 0x73, 0x3E, 0, 0x10},
    {"Shift+F5 (rxvt)", "\x1b[28~", 0x74, 0x3F, 0, 0x10},
    {"Shift+F6 (rxvt)", "\x1b[29~", 0x75, 0x40, 0, 0x10},
    {"Shift+F7 (rxvt)", "\x1b[31~", 0x76, 0x41, 0, 0x10},
    {"Shift+F8 (rxvt)", "\x1b[32~", 0x77, 0x42, 0, 0x10},
    {"Shift+F9 (rxvt)", "\x1b[33~", 0x78, 0x43, 0, 0x10},
    {"Shift+F10 (rxvt)", "\x1b[34~", 0x79, 0x44, 0, 0x10},
    {"Ctrl+Shift+F3 (rxvt)", "\x1b[25^", 0x72, 0x3D, 0, 0x18},
    {"Ctrl+Shift+F10 (rxvt)", "\x1b[34^", 0x79, 0x44, 0, 0x18},
    {"Ctrl+Shift+F5 (rxvt, as @)", "\x1b[28@", 0x74, 0x3F, 0, 0x18},
    {"Alt+Shift+F3 (rxvt)", "\x1b\x1b[25~", 0x72, 0x3D, 0, 0x12},
    // The keypad in its application mode. xterm sends the digits and . so only with Num Lock on
    // (NUMLOCK_ON, 0x20), + and - with it on or off alike (taken for on), *, / and Enter alike too.
    {"keypad +", "\x1bOk", 0x6B, 0x4E, '+', 0x20},
    {"keypad -", "\x1bOm", 0x6D, 0x4A, '-', 0x20},
    {"keypad *", "\x1bOj", 0x6A, 0x37, '*', 0},
    {"keypad /", "\x1bOo", 0x6F, 0x35, '/', 0x100},
    {"keypad .", "\x1bOn", 0x6E, 0x53, '.', 0x20},
    {"keypad 0", "\x1bOp", 0x60, 0x52, '0', 0x20},
    {"keypad 1", "\x1bOq", 0x61, 0x4F, '1', 0x20},
    {"keypad 5", "\x1bOu", 0x65, 0x4C, '5', 0x20},
    {"keypad 9", "\x1bOy", 0x69, 0x49, '9', 0x20},
    {"keypad Enter", "\x1bOM", 0x0D, 0x1C, '\r', 0x100},
    {"keypad 5 without Num Lock", "\x1b[E", 0x0C, 0x4C, 0, 0},
    // rxvt sends the same forms only with Num Lock off: 0 to 9 and . are the navigation keys,
    // without ENHANCED_KEY, and 5 is VK_CLEAR; + and the others come without NUMLOCK_ON.
    {"keypad 5 without Num Lock (rxvt)", "\x1bOu", 0x0C, 0x4C, 0, 0, posix::TakeUtf8, Rxvt},
    {"keypad End (rxvt)", "\x1bOq", 0x23, 0x4F, 0, 0, posix::TakeUtf8, Rxvt},
    {"keypad Insert (rxvt)", "\x1bOp", 0x2D, 0x52, 0, 0, posix::TakeUtf8, Rxvt},
    {"keypad Up (rxvt)", "\x1bOx", 0x26, 0x48, 0, 0, posix::TakeUtf8, Rxvt},
    {"keypad Page Up (rxvt)", "\x1bOy", 0x21, 0x49, 0, 0, posix::TakeUtf8, Rxvt},
    {"keypad Delete (rxvt)", "\x1bOn", 0x2E, 0x53, 0, 0, posix::TakeUtf8, Rxvt},
    {"keypad + (rxvt)", "\x1bOk", 0x6B, 0x4E, '+', 0, posix::TakeUtf8, Rxvt},
    {"keypad Enter (rxvt)", "\x1bOM", 0x0D, 0x1C, '\r', 0x100, posix::TakeUtf8, Rxvt},
    {"Up (rxvt)", "\x1b[A", 0x26, 0x48, 0, 0x100, posix::TakeUtf8, Rxvt},
    // xterm's other keys with modifiers (modifyOtherKeys, level 2): ESC [ 27 ; m ; code ~, the code
    // as typed with Shift; and its second form, ESC [ code ; m u. What each types with Ctrl is what
    // Windows' US layout types: a control character, or none.
    {"Ctrl+Tab", "\x1b[27;5;9~", 0x09, 0x0F, 0, 0x08},
    {"Ctrl+Shift+Tab", "\x1b[27;6;9~", 0x09, 0x0F, 0, 0x18},
    {"Alt+Tab as an other key", "\x1b[27;3;9~", 0x09, 0x0F, '\t', 0x02},
    {"Ctrl+1", "\x1b[27;5;49~", 0x31, 0x02, 0, 0x08},
    {"Ctrl+2", "\x1b[27;5;50~", 0x32, 0x03, 0, 0x08},
    {"Ctrl+Shift+2", "\x1b[27;6;64~", 0x32, 0x03, 0, 0x18},
    {"Ctrl+Shift+6", "\x1b[27;6;94~", 0x36, 0x07, 0x1E, 0x18},
    {"Ctrl+Shift+minus", "\x1b[27;6;95~", 0xBD, 0x0C, 0x1F, 0x18},
    {"Ctrl+minus", "\x1b[27;5;45~", 0xBD, 0x0C, 0, 0x08},
    {"Ctrl+[", "\x1b[27;5;91~", 0xDB, 0x1A, 0x1B, 0x08},
    {"Ctrl+grave", "\x1b[27;5;96~", 0xC0, 0x29, 0, 0x08},
    {"Shift+Enter", "\x1b[27;2;13~", 0x0D, 0x1C, '\r', 0x10},
    {"Ctrl+Enter as an other key", "\x1b[27;5;13~", 0x0D, 0x1C, '\n', 0x08},
    {"Shift+Space", "\x1b[27;2;32~", 0x20, 0x39, ' ', 0x10},
    {"Ctrl+Space as an other key", "\x1b[27;5;32~", 0x20, 0x39, ' ', 0x08},
    {"Shift+Backspace", "\x1b[27;2;127~", 0x08, 0x0E, '\b', 0x10},
    {"Alt+Backspace as an other key", "\x1b[27;3;127~", 0x08, 0x0E, '\b', 0x02},
    {"Ctrl+Alt+Backspace, sent as BS", "\x1b[27;7;8~", 0x08, 0x0E, 0x7F, 0x0A},
    {"Ctrl+C as an other key", "\x1b[27;5;99~", 0x43, 0x2E, 0x03, 0x08},
    {"Shift+a as an other key", "\x1b[27;2;65~", 0x41, 0x1E, 'A', 0x10},
    {"Alt+Shift+a as an other key", "\x1b[27;4;65~", 0x41, 0x1E, 'A', 0x12},
    {"Ctrl+Alt+a as an other key", "\x1b[27;7;97~", 0x41, 0x1E, 0x01, 0x0A},
    {"Shift+Escape", "\x1b[27;2;27~", 0x1B, 0x01, 0x1B, 0x10},
    {"Alt+Escape as an other key", "\x1b[27;3;27~", 0x1B, 0x01, 0x1B, 0x02},
    {"Ctrl+1 in the second form", "\x1b[49;5u", 0x31, 0x02, 0, 0x08},
    // The keyboard protocol's keys (its disambiguating flag): ESC [ code ; m u with the code as
    // typed without Shift, its own codes for the keypad, and Caps Lock 64 and Num Lock 128 in the
    // modifiers as CAPSLOCK_ON and NUMLOCK_ON.
    {"Escape in the protocol", "\x1b[27u", 0x1B, 0x01, 0x1B, 0},
    {"Ctrl+a in the protocol", "\x1b[97;5u", 0x41, 0x1E, 0x01, 0x08},
    {"Ctrl+Shift+a in the protocol", "\x1b[97;6u", 0x41, 0x1E, 0x01, 0x18},
    {"Alt+a in the protocol", "\x1b[97;3u", 0x41, 0x1E, 'a', 0x02},
    {"Alt+Shift+1 in the protocol", "\x1b[49;4u", 0x31, 0x02, '!', 0x12},
    {"Alt+Shift+quote in the protocol", "\x1b[39;4u", 0xDE, 0x28, '"', 0x12},
    {"Ctrl+Tab in the protocol", "\x1b[9;5u", 0x09, 0x0F, 0, 0x08},
    {"Shift+Tab in the protocol", "\x1b[9;2u", 0x09, 0x0F, '\t', 0x10},
    {"Shift+Enter in the protocol", "\x1b[13;2u", 0x0D, 0x1C, '\r', 0x10},
    {"Ctrl+Backspace in the protocol", "\x1b[127;5u", 0x08, 0x0E, 0x7F, 0x08},
    {"Ctrl+a with Num Lock", "\x1b[97;133u", 0x41, 0x1E, 0x01, 0x28},
    {"Ctrl+a with Caps Lock and Num Lock", "\x1b[97;197u", 0x41, 0x1E, 0x01, 0xA8},
    {"Escape with Caps Lock and Num Lock", "\x1b[27;193u", 0x1B, 0x01, 0x1B, 0xA0},
    {"Alt+a with Caps Lock", "\x1b[97;67u", 0x41, 0x1E, 'A', 0x82},
    {"Ctrl+Shift+a with its shifted key after a colon", "\x1b[97:65;6u", 0x41, 0x1E, 0x01, 0x18},
    {"Ctrl+e acute in the protocol", "\x1b[233;5u", 0xE7, 0, '\x82', 0x08},
    {"keypad End in the protocol", "\x1b[57424u", 0x23, 0x4F, 0, 0},
    {"keypad 5 without Num Lock in the protocol", "\x1b[57427u", 0x0C, 0x4C, 0, 0},
    {"keypad Left in the protocol", "\x1b[57417u", 0x25, 0x4B, 0, 0},
    {"keypad Delete in the protocol", "\x1b[57426u", 0x2E, 0x53, 0, 0},
    {"keypad Enter in the protocol", "\x1b[57414u", 0x0D, 0x1C, '\r', 0x100},
    {"keypad / in the protocol", "\x1b[57410u", 0x6F, 0x35, '/', 0x100},
    {"Shift+keypad + in the protocol", "\x1b[57413;2u", 0x6B, 0x4E, '+', 0x10},
    {"Ctrl+keypad 1 with Num Lock in the protocol", "\x1b[57400;133u", 0x61, 0x4F, 0, 0x28},
    {"Shift+F3 in the protocol", "\x1b[13;2~", 0x72, 0x3D, 0, 0x10},
    // Characters on no key of a US keyboard: as Windows gives a character typed without a key
    // (VK_PACKET, no scan code), the character in code page 437, '?' where it has none.
    {"e acute", "\xc3\xa9", 0xE7, 0, '\x82', 0},
    {"box corner", "\xe2\x94\x8c", 0xE7, 0, '\xda', 0},
    {"euro sign", "\xe2\x82\xac", 0xE7, 0, '?', 0},
    {"u umlaut", "\xc3\xbc", 0xE7, 0, '\x81', 0},
    {"capital E acute", "\xc3\x89", 0xE7, 0, '\x90', 0},
    {"sharp s", "\xc3\x9f", 0xE7, 0, '\xe1', 0},
    {"n tilde", "\xc3\xb1", 0xE7, 0, '\xa4', 0},
    {"a grinning face, beyond 16 bits", "\xf0\x9f\x98\x80", 0xE7, 0, '?', 0},
    {"Alt+e acute", "\x1b\xc3\xa9", 0xE7, 0, '\x82', 0x02},
    {"a byte that begins no UTF-8, for itself", "\xe9", 0xE7, 0, '\x82', 0},
    // Alt sent as the eighth bit, where the locale reads no character there (C): the key of the
    // low seven bits with Alt. UTF-8 is still UTF-8.
    {"Alt+a as 8 bits", "\xe1", 0x41, 0x1E, 'a', 0x02, posix::TakeUtf8OrNone},
    {"Alt+A as 8 bits", "\xc1", 0x41, 0x1E, 'A', 0x12, posix::TakeUtf8OrNone},
    {"Alt+1 as 8 bits", "\xb1", 0x31, 0x02, '1', 0x02, posix::TakeUtf8OrNone},
    {"Alt+0 as 8 bits", "\xb0", 0x30, 0x0B, '0', 0x02, posix::TakeUtf8OrNone},
    {"Alt+minus as 8 bits", "\xad", 0xBD, 0x0C, '-', 0x02, posix::TakeUtf8OrNone},
    {"Alt+Space as 8 bits", "\xa0", 0x20, 0x39, ' ', 0x02, posix::TakeUtf8OrNone},
    {"Ctrl+Alt+a as 8 bits", "\x81", 0x41, 0x1E, 0x01, 0x0A, posix::TakeUtf8OrNone},
    {"Alt+Escape as 8 bits", "\x9b", 0x1B, 0x01, 0x1B, 0x02, posix::TakeUtf8OrNone},
    {"Alt+Backspace as 8 bits", "\xff", 0x08, 0x0E, '\b', 0x02, posix::TakeUtf8OrNone},
    {"e acute in the C locale", "\xc3\xa9", 0xE7, 0, '\x82', 0, posix::TakeUtf8OrNone},
    // A single-byte locale: its characters.
    {"e acute in Latin-1", "\xe9", 0xE7, 0, '\x82', 0, TakeLatin1},
    {"pound sign in Latin-1", "\xa3", 0xE7, 0, '\x9c', 0, TakeLatin1},
};

TEST(KeyDecoder, DecodesEachKeyAsTheWindowsConsoleReportsIt) {
    for (const Case& c : Keys) {
        posix::Key key{};
        bool valid = false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        size_t used =
            posix::DecodeKey(bytes, c.bytes.size(), true, &key, &valid, 0x7F, c.read, c.dialect);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_TRUE(valid);
        EXPECT_EQ(key.virtualKey, c.virtualKey);
        EXPECT_EQ(key.scanCode, c.scanCode);
        EXPECT_EQ(key.character, c.character);
        EXPECT_EQ(key.controlKeyState, c.state);
    }
}

TEST(KeyDecoder, TakesOneKeyAtATimeFromARun) {
    const std::string run = "a\x1b[A\033b\x1b[15;5~Z";
    const uint16_t expected[] = {0x41, 0x26, 0x42, 0x74, 0x5A};
    size_t at = 0;
    for (uint16_t virtualKey : expected) {
        posix::Key key{};
        bool valid = false;
        size_t used = posix::DecodeKey(reinterpret_cast<const unsigned char*>(run.data()) + at,
                                       run.size() - at, false, &key, &valid);
        ASSERT_GT(used, 0u);
        EXPECT_EQ(key.virtualKey, virtualKey);
        at += used;
    }
    EXPECT_EQ(at, run.size());
}

// While more may come, the start of a sequence waits; once nothing more comes, ESC is Escape
// and a cut sequence is Alt with its second byte.
TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilToldNothingMoreComes) {
    struct Partial {
        std::string bytes;
        uint16_t finalKey;
        uint32_t finalState;
        size_t finalUsed;
    };
    const Partial partials[] = {
        {"\x1b", 0x1B, 0, 1},        {"\x1b[", 0xDB, 0x02, 2}, {"\x1bO", 0x4F, 0x12, 2},
        {"\x1b[1;5", 0xDB, 0x02, 2}, {"\xc3", 0xE7, 0, 1},     {"\xe2\x94", 0xE7, 0, 1},
    };
    for (const Partial& p : partials) {
        SCOPED_TRACE(p.bytes);
        const auto* bytes = reinterpret_cast<const unsigned char*>(p.bytes.data());
        posix::Key key{};
        bool valid = false;
        EXPECT_EQ(posix::DecodeKey(bytes, p.bytes.size(), false, &key, &valid), 0u);
        EXPECT_EQ(posix::DecodeKey(bytes, p.bytes.size(), true, &key, &valid), p.finalUsed);
        EXPECT_EQ(key.virtualKey, p.finalKey);
        EXPECT_EQ(key.controlKeyState, p.finalState);
    }
}

// Sequences that name no key (focus reports, private modes, unknown numbers, cursor reports
// beyond the first row) are taken whole and give no key, so that they never turn into stray
// characters or keys.
TEST(KeyDecoder, TakesSequencesThatNameNoKeyWithoutAKey) {
    const std::string sequences[] = {"\x1b[I", "\x1b[O", "\x1b[?1;2c", "\x1b[99~", "\x1b[200~",
                                     "\x1bOz", "\x1b[1;5X", "\x1b[5;10R", "\x1b[24;80R", "\x1b[2R",
                                     // the keyboard protocol: its answer, a Shift and a Caps Lock
                                     // key alone, the keypad's =, a code beyond Unicode
                                     "\x1b[?1u", "\x1b[57441;2u", "\x1b[57358u", "\x1b[57415u",
                                     "\x1b[1114112;5u", "\x1b[27;5;1114112~"};
    for (const std::string& s : sequences) {
        SCOPED_TRACE(s.substr(1));
        posix::Key key{};
        bool valid = true;
        EXPECT_EQ(posix::DecodeKey(reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                                   false, &key, &valid),
                  s.size());
        EXPECT_FALSE(valid);
    }
}

// 0x08 is Ctrl+H where the terminal erases with ^? (Backspace sends 0x7F), and Backspace where
// it erases with ^H (Backspace sends 0x08); 0x7F is Backspace either way.
TEST(KeyDecoder, TakesControlHAsBackspaceWhereTheTerminalErasesWithIt) {
    struct Case {
        unsigned char erase;
        std::string bytes;
        uint16_t virtualKey;
        uint8_t scanCode;
        uint32_t state;
    };
    const Case cases[] = {
        {0x7F, "\b", 0x48, 0x23, 0x08},      // Ctrl+H
        {0x7F, "\x1b\b", 0x48, 0x23, 0x0A},  // Ctrl+Alt+H
        {0x7F, "\x7f", 0x08, 0x0E, 0},       // Backspace
        {0x08, "\b", 0x08, 0x0E, 0},         // Backspace
        {0x08, "\x1b\b", 0x08, 0x0E, 0x02},  // Alt+Backspace
        {0x08, "\x7f", 0x08, 0x0E, 0},
        {0x00, "\b", 0x48, 0x23, 0x08},  // no erase character: Ctrl+H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "erase " << int{c.erase} << ", " << c.bytes.size() << " bytes");
        posix::Key key{};
        bool valid = false;
        EXPECT_EQ(posix::DecodeKey(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                   c.bytes.size(), true, &key, &valid, c.erase),
                  c.bytes.size());
        EXPECT_TRUE(valid);
        EXPECT_EQ(key.virtualKey, c.virtualKey);
        EXPECT_EQ(key.scanCode, c.scanCode);
        EXPECT_EQ(key.character, '\b');
        EXPECT_EQ(key.controlKeyState, c.state);
    }
}

// Bytes that begin no valid UTF-8 sequence stand for themselves, one at a time.
TEST(KeyDecoder, TakesAStrayByteAsACharacterOfItsOwn) {
    const unsigned char stray[] = {0xE9, 'x'};
    posix::Key key{};
    bool valid = false;
    EXPECT_EQ(posix::DecodeKey(stray, 2, false, &key, &valid), 1u);
    EXPECT_EQ(key.virtualKey, 0xE7);
    EXPECT_EQ(key.character, '\x82');  // U+00E9 in code page 437
}

// No byte the terminal sends is lost: each, alone, is a key with a virtual-key code (a key poll
// consumes a key without one and reports none), whichever way the locale reads it.
TEST(KeyDecoder, TakesEveryByteAsAKeyThatAPollReturns) {
    const posix::CharacterReader readers[] = {posix::TakeUtf8, posix::TakeUtf8OrNone, TakeLatin1};
    for (posix::CharacterReader read : readers)
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(testing::Message() << "byte " << b << ", reader "
                                            << (read == TakeLatin1        ? "Latin-1"
                                                : read == posix::TakeUtf8 ? "UTF-8"
                                                                          : "C"));
            const unsigned char byte = static_cast<unsigned char>(b);
            posix::Key key{};
            bool valid = false;
            EXPECT_EQ(posix::DecodeKey(&byte, 1, true, &key, &valid, 0x7F, read), 1u);
            EXPECT_TRUE(valid);
            EXPECT_NE(key.virtualKey, 0);
        }
}

// In the C locale a lead byte waits for the rest of its UTF-8 character, and is Alt with the
// key of its low seven bits when no continuation byte follows it (at once) or nothing more comes.
TEST(KeyDecoder, TakesALeadByteWithoutItsCharacterAsAltInTheCLocale) {
    posix::Key key{};
    bool valid = false;
    const unsigned char lead[] = {0xC3, 'x'};
    EXPECT_EQ(posix::DecodeKey(lead, 1, false, &key, &valid, 0x7F, posix::TakeUtf8OrNone), 0u);
    EXPECT_EQ(posix::DecodeKey(lead, 1, true, &key, &valid, 0x7F, posix::TakeUtf8OrNone), 1u);
    EXPECT_EQ(key.virtualKey, 0x43);  // Alt+C: 0xC3 less its eighth bit
    EXPECT_EQ(key.controlKeyState, 0x12u);
    key = {};
    EXPECT_EQ(posix::DecodeKey(lead, 2, false, &key, &valid, 0x7F, posix::TakeUtf8OrNone), 1u);
    EXPECT_EQ(key.virtualKey, 0x43);
    EXPECT_EQ(key.controlKeyState, 0x12u);
}

// The terminal's answer to the keyboard protocol's query, ESC [ ? flags u, told from keys and from
// other answers.
TEST(KeyDecoder, FindsTheKeyboardProtocolsAnswer) {
    struct Case {
        std::string bytes;
        size_t length;
    };
    const Case cases[] = {
        {"\x1b[?0u", 5},   {"\x1b[?15ua", 6}, {"\x1b[?1", 0},   {"\x1b[?u", 0},
        {"\x1b[?1;2c", 0}, {"\x1b[97;5u", 0}, {"\x1b[?1$u", 0}, {"a\x1b[?1u", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(1));
        EXPECT_EQ(posix::KeyboardProtocolAnswer(
                      reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
                  c.length);
    }
}

}  // namespace
