// The terminal's bytes as the key presses a Windows console reports: for each key the virtual-key
// code, the scan code of a US keyboard, the character and the control-key state. Where a terminal
// sends the same bytes for two keys (Ctrl+I and Tab), the key that sends them unmodified wins.
#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

constexpr unsigned char Esc = 0x1B;
// Alt and Ctrl come as the left ones: no terminal tells which.
constexpr uint32_t Shift = platform::ShiftPressed, Alt = platform::LeftAltPressed,
                   Ctrl = platform::LeftCtrlPressed, Enhanced = platform::EnhancedKey,
                   NumLock = platform::NumLockOn, CapsLock = platform::CapsLockOn;
// The virtual key of a character typed without a key of its own (Windows' VK_PACKET).
constexpr uint16_t PacketKey = 0xE7;

struct Code {
    uint8_t virtualKey, scanCode;
    uint32_t flags;
};

constexpr Code Up{0x26, 0x48, Enhanced}, Down{0x28, 0x50, Enhanced}, Right{0x27, 0x4D, Enhanced},
    Left{0x25, 0x4B, Enhanced}, Home{0x24, 0x47, Enhanced}, End{0x23, 0x4F, Enhanced},
    Insert{0x2D, 0x52, Enhanced}, Delete{0x2E, 0x53, Enhanced}, PageUp{0x21, 0x49, Enhanced},
    PageDown{0x22, 0x51, Enhanced}, Clear{0x0C, 0x4C, 0}, Tab{0x09, 0x0F, 0}, Enter{0x0D, 0x1C, 0},
    KeypadEnter{0x0D, 0x1C, Enhanced}, Backspace{0x08, 0x0E, 0}, Escape{0x1B, 0x01, 0};

Code FunctionKey(int n) {  // F1 to F12
    if (n <= 10) return Code{static_cast<uint8_t>(0x6F + n), static_cast<uint8_t>(0x3A + n), 0};
    return Code{static_cast<uint8_t>(0x6F + n), static_cast<uint8_t>(0x4C + n), 0};
}

// The punctuation of a US keyboard: the key's virtual key and scan code, and whether the
// character needs Shift.
struct Punctuation {
    char character;
    uint8_t virtualKey, scanCode;
    bool shifted;
};
const Punctuation PunctuationKeys[] = {
    {' ', 0x20, 0x39, false},  {'!', 0x31, 0x02, true},   {'"', 0xDE, 0x28, true},
    {'#', 0x33, 0x04, true},   {'$', 0x34, 0x05, true},   {'%', 0x35, 0x06, true},
    {'&', 0x37, 0x08, true},   {'\'', 0xDE, 0x28, false}, {'(', 0x39, 0x0A, true},
    {')', 0x30, 0x0B, true},   {'*', 0x38, 0x09, true},   {'+', 0xBB, 0x0D, true},
    {',', 0xBC, 0x33, false},  {'-', 0xBD, 0x0C, false},  {'.', 0xBE, 0x34, false},
    {'/', 0xBF, 0x35, false},  {':', 0xBA, 0x27, true},   {';', 0xBA, 0x27, false},
    {'<', 0xBC, 0x33, true},   {'=', 0xBB, 0x0D, false},  {'>', 0xBE, 0x34, true},
    {'?', 0xBF, 0x35, true},   {'@', 0x32, 0x03, true},   {'[', 0xDB, 0x1A, false},
    {'\\', 0xDC, 0x2B, false}, {']', 0xDD, 0x1B, false},  {'^', 0x36, 0x07, true},
    {'_', 0xBD, 0x0C, true},   {'`', 0xC0, 0x29, false},  {'{', 0xDB, 0x1A, true},
    {'|', 0xDC, 0x2B, true},   {'}', 0xDD, 0x1B, true},   {'~', 0xC0, 0x29, true},
};

// Scan codes of the letters a to z and of the digits 0 to 9 on a US keyboard.
const uint8_t LetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
const uint8_t DigitScanCodes[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
// The keypad's digits 0 to 9, as the keypad's application mode sends them.
const uint8_t KeypadScanCodes[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
// The keypad's 0 to 9 and . with Num Lock off: the navigation keys, on the keypad's own scan codes
// and without ENHANCED_KEY (the gray ones have it).
const Code KeypadNavigation[11] = {
    {0x2D, 0x52, 0}, {0x23, 0x4F, 0}, {0x28, 0x50, 0}, {0x22, 0x51, 0},
    {0x25, 0x4B, 0}, {0x0C, 0x4C, 0}, {0x27, 0x4D, 0}, {0x24, 0x47, 0},
    {0x26, 0x48, 0}, {0x21, 0x49, 0}, {0x2E, 0x53, 0},
};

Key Make(Code code, char character, uint32_t state) {
    return Key{code.virtualKey, code.scanCode, character, state | code.flags};
}

// A printable character of a US keyboard.
Key Printable(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return Key{static_cast<uint16_t>(c - 32), LetterScanCodes[c - 'a'], static_cast<char>(c),
                   0};
    if (c >= 'A' && c <= 'Z') return Key{c, LetterScanCodes[c - 'A'], static_cast<char>(c), Shift};
    if (c >= '0' && c <= '9') return Key{c, DigitScanCodes[c - '0'], static_cast<char>(c), 0};
    for (const Punctuation& p : PunctuationKeys)
        if (p.character == static_cast<char>(c))
            return Key{p.virtualKey, p.scanCode, p.character, p.shifted ? Shift : 0};
    return Key{0, 0, static_cast<char>(c), 0};
}

// A control character, as the key with Ctrl that types it (or Tab, Enter, Backspace).
Key Control(unsigned char c, unsigned char erase) {
    if (c == 0x08 && erase == 0x08) return Make(Backspace, '\b', 0);  // the terminal's Backspace
    switch (c) {
    case 0x00: return Key{0x32, 0x03, 0, Ctrl | Shift};  // Ctrl+@
    case 0x09: return Make(Tab, '\t', 0);
    case 0x0A: return Make(Enter, '\n', Ctrl);  // Ctrl+Enter
    case 0x0D: return Make(Enter, '\r', 0);
    case 0x1C: return Key{0xDC, 0x2B, 0x1C, Ctrl};
    case 0x1D: return Key{0xDD, 0x1B, 0x1D, Ctrl};
    case 0x1E: return Key{0x36, 0x07, 0x1E, Ctrl | Shift};  // Ctrl+^
    case 0x1F: return Key{0xBD, 0x0C, 0x1F, Ctrl | Shift};  // Ctrl+_
    case 0x7F: return Make(Backspace, '\b', 0);
    default:  // Ctrl+A to Ctrl+Z; 0x08 is Ctrl+H
        return Key{static_cast<uint16_t>('A' + c - 1), LetterScanCodes[c - 1], static_cast<char>(c),
                   Ctrl};
    }
}

// The control-key state of a modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8 (xterm's;
// Super in the keyboard protocol), and the protocol's Meta 32, Caps Lock 64 and Num Lock 128.
uint32_t Modifiers(long parameter) {
    if (parameter < 2) return 0;
    long bits = parameter - 1;
    return (bits & 1 ? Shift : 0) | (bits & (2 | 8 | 32) ? Alt : 0) | (bits & 4 ? Ctrl : 0) |
           (bits & 64 ? CapsLock : 0) | (bits & 128 ? NumLock : 0);
}

// What a key of a US keyboard types with Shift, from what it types without.
char Shifted(char c) {
    static const char ShiftedDigits[] = ")!@#$%^&*(";
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (c >= '0' && c <= '9') return ShiftedDigits[c - '0'];
    for (const Punctuation& p : PunctuationKeys) {
        if (p.character != c || p.shifted) continue;
        for (const Punctuation& q : PunctuationKeys)
            if (q.virtualKey == p.virtualKey && q.shifted) return q.character;
    }
    return c;
}

// What a key of a US keyboard types with Ctrl held, as Windows' layout has it: the control
// characters of the letters, of [ \ ] and of Shift with 2, 6 and -, a blank for Space, LF for
// Enter, DEL for Backspace, ESC for Esc, and nothing (0) for the others.
char ControlCharacter(uint16_t virtualKey, bool shift) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char>(virtualKey - 'A' + 1);
    switch (virtualKey) {
    case 0xDB: return shift ? 0 : 0x1B;
    case 0xDC: return shift ? 0 : 0x1C;
    case 0xDD: return shift ? 0 : 0x1D;
    case 0x36: return shift ? 0x1E : 0;
    case 0xBD: return shift ? 0x1F : 0;
    case 0x20: return ' ';
    case 0x0D: return '\n';
    case 0x08: return 0x7F;
    case 0x1B: return 0x1B;
    default: return 0;
    }
}

// The keyboard protocol's own codes of the keypad's keys: 0 to 9, then . / * - + Enter = and
// the separator, then with Num Lock off Left, Right, Up, Down, Page Up, Page Down, Home, End,
// Insert, Delete and 5.
constexpr long KeypadCodes = 57399, KeypadCodesEnd = 57428;

bool KeypadCodeKey(long code, uint32_t state, Key* key) {
    // Ctrl and Alt type nothing on the keypad's own keys.
    bool types = !(state & (Ctrl | Alt));
    long at = code - KeypadCodes;
    if (at >= 0 && at <= 9) {
        *key = Key{static_cast<uint16_t>(0x60 + at), KeypadScanCodes[at],
                   types ? static_cast<char>('0' + at) : '\0', state};
        return true;
    }
    static const Key Operators[] = {{0x6E, 0x53, '.', 0},
                                    {0x6F, 0x35, '/', Enhanced},
                                    {0x6A, 0x37, '*', 0},
                                    {0x6D, 0x4A, '-', 0},
                                    {0x6B, 0x4E, '+', 0}};
    if (at >= 10 && at <= 14) {
        *key = Operators[at - 10];
        if (!types) key->character = 0;
        key->controlKeyState |= state;
        return true;
    }
    if (at == 15) {
        *key = Make(KeypadEnter, state & Ctrl ? '\n' : '\r', state);
        return true;
    }
    static const int NavigationDigits[11] = {4, 6, 8, 2, 9, 3, 7, 1, 0, 10, 5};
    if (at >= 18 && at < KeypadCodesEnd - KeypadCodes) {
        *key = Make(KeypadNavigation[NavigationDigits[at - 18]], 0, state);
        return true;
    }
    return false;  // = and the separator: no PC keypad has them
}

// The key that types code (a code point, as typed with Shift or without it), with state: xterm's
// other keys with modifiers (CSI 27 ; m ; code ~) and the keyboard protocol's keys (CSI code ; m
// u). False for a code that names no key of a PC keyboard (the protocol's modifier and lock keys).
bool OtherKey(long code, uint32_t state, Key* key) {
    if (code >= KeypadCodes && code < KeypadCodesEnd) return KeypadCodeKey(code, state, key);
    switch (code) {
    case 0x08:
    case 0x7F: *key = Make(Backspace, '\b', 0); break;
    case 0x09: *key = Make(Tab, '\t', 0); break;
    case 0x0D: *key = Make(Enter, '\r', 0); break;
    case 0x1B: *key = Make(Escape, 0x1B, 0); break;
    default:
        if (code >= 0x20 && code < 0x7F) {
            *key = Printable(static_cast<unsigned char>(code));
        } else if (code >= 0xA0 && code <= 0x10FFFF && !(code >= 0xE000 && code <= 0xF8FF)) {
            // (the private-use area holds the protocol's codes of keys that type nothing)
            *key =
                Key{PacketKey, 0, static_cast<char>(CodePage437Of(static_cast<uint32_t>(code))), 0};
        } else {
            return false;
        }
    }
    // The state held, with the Shift the character itself needs.
    key->controlKeyState |= state;
    bool shift = key->controlKeyState & Shift;
    if (key->virtualKey == PacketKey) return true;
    if (state & Ctrl) {
        key->character = ControlCharacter(key->virtualKey, shift);
    } else if (key->virtualKey == Tab.virtualKey || key->virtualKey == Enter.virtualKey ||
               key->virtualKey == Backspace.virtualKey || key->virtualKey == Escape.virtualKey) {
    } else {
        char c = shift ? Shifted(key->character) : key->character;
        // Caps Lock types the other case of a letter.
        if ((state & CapsLock) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
        key->character = c;
    }
    return true;
}

// The key of a final letter of CSI or SS3 (the cursor keys, F1 to F4, and for SS3 the keypad in
// its application mode); false for a letter that names none.
bool LetterKey(unsigned char final, bool ss3, uint32_t state, KeyDialect dialect, Key* key) {
    switch (final) {
    case 'A': *key = Make(Up, 0, state); return true;
    case 'B': *key = Make(Down, 0, state); return true;
    case 'C': *key = Make(Right, 0, state); return true;
    case 'D': *key = Make(Left, 0, state); return true;
    case 'H': *key = Make(Home, 0, state); return true;
    case 'F': *key = Make(End, 0, state); return true;
    case 'E': *key = Make(Clear, 0, state); return true;  // the keypad's 5 without Num Lock
    case 'P':
    case 'Q':
    case 'R':
    case 'S': *key = Make(FunctionKey(final - 'P' + 1), 0, state); return true;
    case 'Z':
        *key = Make(Tab, '\t', state | Shift);
        return !ss3;  // Shift+Tab
    // rxvt: Shift with the cursor keys as CSI a to d, Ctrl with them as SS3 a to d.
    case 'a': *key = Make(Up, 0, state | (ss3 ? Ctrl : Shift)); return true;
    case 'b': *key = Make(Down, 0, state | (ss3 ? Ctrl : Shift)); return true;
    case 'c': *key = Make(Right, 0, state | (ss3 ? Ctrl : Shift)); return true;
    case 'd': *key = Make(Left, 0, state | (ss3 ? Ctrl : Shift)); return true;
    }
    if (!ss3) return false;
    // rxvt's keypad sends these only with Num Lock off (with it on, it types the main keys' bytes):
    // its 0 to 9 and . are the navigation keys then. xterm's sends its digits and . only with Num
    // Lock on, and its + and - with Num Lock on or off alike, taken for on, the keyboard's usual
    // state; its *, / and Enter come without the flag.
    bool rxvt = dialect == KeyDialect::Rxvt;
    uint32_t numLock = rxvt ? 0 : NumLock;
    switch (final) {
    case 'M': *key = Make(KeypadEnter, '\r', state); return true;
    case 'j': *key = Key{0x6A, 0x37, '*', state}; return true;
    case 'k': *key = Key{0x6B, 0x4E, '+', state | numLock}; return true;
    case 'm': *key = Key{0x6D, 0x4A, '-', state | numLock}; return true;
    case 'o': *key = Key{0x6F, 0x35, '/', state | Enhanced}; return true;
    }
    if (rxvt && (final == 'n' || (final >= 'p' && final <= 'y'))) {
        *key = Make(KeypadNavigation[final == 'n' ? 10 : final - 'p'], 0, state);
        return true;
    }
    if (final == 'n') {
        *key = Key{0x6E, 0x53, '.', state | NumLock};
        return true;
    }
    if (final >= 'p' && final <= 'y') {
        int digit = final - 'p';
        *key = Key{static_cast<uint16_t>(0x60 + digit), KeypadScanCodes[digit],
                   static_cast<char>('0' + digit), state | NumLock};
        return true;
    }
    return false;
}

// The key of CSI n ~ (or rxvt's $, ^ and @ for Shift, Ctrl and both).
bool NumberKey(int number, uint32_t state, Key* key) {
    // F13 to F20, which rxvt and the Linux console send for Shift with F3 to F10 (with F1 and F2
    // they send F11 and F12, which F11 and F12 themselves send).
    static const int ShiftedFunctionNumbers[8] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        if (ShiftedFunctionNumbers[i] == number) {
            *key = Make(FunctionKey(i + 3), 0, state | Shift);
            return true;
        }
    switch (number) {
    case 1:
    case 7: *key = Make(Home, 0, state); return true;
    case 2: *key = Make(Insert, 0, state); return true;
    case 3: *key = Make(Delete, 0, state); return true;
    case 4:
    case 8: *key = Make(End, 0, state); return true;
    case 5: *key = Make(PageUp, 0, state); return true;
    case 6: *key = Make(PageDown, 0, state); return true;
    }
    static const int FunctionNumbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
        if (FunctionNumbers[i] == number) {
            *key = Make(FunctionKey(i + 1), 0, state);
            return true;
        }
    return false;
}

// A control sequence after ESC [ (at bytes, n of them): up to three numeric parameters, each
// perhaps with sub-parameters after a colon (passed over), and a final byte. Returns the bytes it
// takes after the ESC [, 0 when incomplete, -1 when malformed.
long DecodeControlSequence(const unsigned char* b, size_t n, KeyDialect dialect, Key* key,
                           bool* valid) {
    constexpr size_t Longest = 24;
    if (n >= 1 && b[0] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
        if (n < 2) return 0;
        if (b[1] < 'A' || b[1] > 'E') return -1;
        *key = Make(FunctionKey(b[1] - 'A' + 1), 0, 0);
        *valid = true;
        return 2;
    }
    long parameters[3] = {0, 0, 0};
    int count = 0;
    bool sub = false;    // in a sub-parameter, after a colon
    bool other = false;  // a parameter byte other than digits, ':' and ';' (private sequences)
    for (size_t i = 0; i < n && i < Longest; ++i) {
        unsigned char c = b[i];
        if (c >= '0' && c <= '9') {
            if (!sub && count < 3 && parameters[count] < 10000000)
                parameters[count] = parameters[count] * 10 + (c - '0');
            continue;
        }
        if (c == ':') {
            sub = true;
            continue;
        }
        if (c == ';') {
            ++count;
            sub = false;
            continue;
        }
        if (c >= 0x3C && c <= 0x3F) {
            other = true;
            continue;
        }
        if (c >= 0x20 && c <= 0x2F && c != '$') {  // intermediate bytes: no key has them
            other = true;
            continue;
        }
        if ((c < 0x40 || c > 0x7E) && c != '$') return -1;  // rxvt ends Shift's with $
        long taken = static_cast<long>(i) + 1;
        *valid = false;
        if (other) return taken;
        if (c == '~' && parameters[0] == 27 && count == 2) {
            // xterm's other keys with modifiers: ESC [ 27 ; m ; code ~
            *valid = OtherKey(parameters[2], Modifiers(parameters[1]), key);
        } else if (c == '~' || c == '$' || c == '^' || c == '@') {
            uint32_t state = c == '$'   ? Shift
                             : c == '^' ? Ctrl
                             : c == '@' ? Ctrl | Shift
                                        : Modifiers(parameters[1]);
            *valid = parameters[0] < 100 && NumberKey(static_cast<int>(parameters[0]), state, key);
        } else if (c == 'u') {
            // The keyboard protocol's keys, and xterm's other keys in their second form.
            *valid = OtherKey(parameters[0], Modifiers(parameters[1]), key);
        } else if (c == 'R' && parameters[0] > 1) {
            // A cursor report (ESC [ row ; column R) that came when none was asked for: F3 is
            // ESC [R or ESC [1;mR, and what else ends in R is a report, which names no key.
        } else {
            *valid = LetterKey(c, false, Modifiers(count ? parameters[1] : 0), dialect, key);
        }
        return taken;
    }
    return n < Longest ? 0 : -1;
}

// After ESC O: an optional modifier digit and a final letter.
long DecodeSingleShift(const unsigned char* b, size_t n, KeyDialect dialect, Key* key,
                       bool* valid) {
    size_t i = 0;
    int modifier = 0;
    while (i < n && b[i] >= '0' && b[i] <= '9' && i < 3) modifier = modifier * 10 + (b[i++] - '0');
    if (i == n) return 0;
    if (b[i] == ';') return -1;
    if (b[i] < 0x40 || b[i] > 0x7E) return -1;
    *valid = LetterKey(b[i], true, Modifiers(modifier), dialect, key);
    return static_cast<long>(i) + 1;
}

}  // namespace

size_t DecodeKey(const unsigned char* bytes, size_t n, bool final, Key* key, bool* valid,
                 unsigned char erase, CharacterReader read, KeyDialect dialect) {
    *valid = true;
    if (n == 0) {
        *valid = false;
        return 0;
    }
    unsigned char c = bytes[0];
    if (c == Esc) {
        if (n == 1) {
            if (!final) return 0;
            *key = Make(Escape, 0x1B, 0);
            return 1;
        }
        if (bytes[1] == '[' || bytes[1] == 'O') {
            long taken = bytes[1] == '['
                             ? DecodeControlSequence(bytes + 2, n - 2, dialect, key, valid)
                             : DecodeSingleShift(bytes + 2, n - 2, dialect, key, valid);
            if (taken > 0) return static_cast<size_t>(taken) + 2;
            if (taken == 0 && !final) return 0;
            *valid = true;  // not a sequence: Alt with [ or O
        }
        // ESC before a key: that key with Alt.
        size_t taken = DecodeKey(bytes + 1, n - 1, final, key, valid, erase, read, dialect);
        if (taken == 0) return 0;
        key->controlKeyState |= Alt;
        return taken + 1;
    }
    if (c < 0x20 || c == 0x7F) {
        *key = Control(c, erase);
        return 1;
    }
    if (c < 0x80) {
        *key = Printable(c);
        return 1;
    }
    size_t length = 0;
    uint32_t codePoint = read(bytes, n, &length);
    if (length == 0) {
        if (!final) return 0;
        // Cut short: the first byte as its charset reads it when no character continues it.
        const unsigned char alone[2] = {c, 0};
        codePoint = read(alone, 2, &length);
        length = 1;
    }
    if (codePoint == NoCharacter) {
        // Alt sent as the eighth bit: the key of the low seven bits, with Alt.
        unsigned char low = static_cast<unsigned char>(c & 0x7F);
        DecodeKey(&low, 1, true, key, valid, erase, read, dialect);
        key->controlKeyState |= Alt;
        return 1;
    }
    // A character on no key of a US keyboard comes as Windows gives a character typed without a
    // key, in the console's code page ('?' where the page lacks it).
    *key = Key{PacketKey, 0, static_cast<char>(CodePage437Of(codePoint)), 0};
    return length;
}

size_t KeyboardProtocolAnswer(const unsigned char* bytes, size_t n) {
    if (n < 4 || bytes[0] != Esc || bytes[1] != '[' || bytes[2] != '?') return 0;
    for (size_t i = 3; i < n && i < 16; ++i) {
        if (bytes[i] == 'u') return i > 3 ? i + 1 : 0;
        if (bytes[i] < '0' || bytes[i] > '9') return 0;
    }
    return 0;
}

}  // namespace con32::posix
