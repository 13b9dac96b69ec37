// The code pages of a Windows console and of the Windows command line, and the UTF-8 that
// terminals speak: the bytes a program writes and reads stay those of Windows, and only what
// crosses to the terminal or to the file system is converted.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

// Code page 437: the console's glyphs, control characters included (a Windows console shows
// them as these symbols).
// Laid out by hand: three lines a row of 32 characters.
// clang-format off
const uint16_t CodePage437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A,
    0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035,
    0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A,
    0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055,
    0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A,
    0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075,
    0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC,
    0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569,
    0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552,
    0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9,
    0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321,
    0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Code page 1252 differs from Latin-1 in 0x80 to 0x9F alone; its five unused bytes stand for
// themselves.
const uint16_t CodePage1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The locale of a charset that is neither UTF-8 nor ASCII, for the C library's reader; kept for
// the life of the process.
locale_t CharsetLocale;

// Returns one character in the terminal's own charset, with the bytes it takes in *length. The
// conversion state starts fresh on each call, so after an incomplete character the caller passes
// its bytes again from the first one.
uint32_t TakeInCharsetLocale(const unsigned char* bytes, size_t n, size_t* length) {
    // uselocale changes the calling thread alone; the previous locale goes back right after the
    // conversion, so other C library calls keep theirs.
    locale_t previous = uselocale(CharsetLocale);
    std::mbstate_t state{};
    wchar_t c = 0;
    size_t taken = std::mbrtowc(&c, reinterpret_cast<const char*>(bytes), n, &state);
    uselocale(previous);
    // The bytes so far begin a character but don't finish it. A length of 0 tells DecodeKey to
    // wait for more, or to settle for the first byte when no more will come.
    if (taken == static_cast<size_t>(-2)) {
        *length = 0;
        return 0;
    }
    // An invalid sequence, or a zero byte, still takes one byte, so that the caller moves on.
    if (taken == static_cast<size_t>(-1) || taken == 0) {
        *length = 1;
        return NoCharacter;
    }
    *length = taken;
    return static_cast<uint32_t>(c);
}

// Tries both spellings at each position, ignoring case: "en_US.UTF-8" matches at its seventh
// character. The comparison stops at the terminating zero, so a short tail is not overrun.
bool NamesUtf8(const char* name) {
    for (const char* p = name; *p; ++p)
        if (strncasecmp(p, "utf-8", 5) == 0 || strncasecmp(p, "utf8", 4) == 0) return true;
    return false;
}

}  // namespace

uint32_t UnicodeOf437(uint8_t c) { return CodePage437[c]; }

uint8_t CodePage437Of(uint32_t codePoint) {
    // Control characters typed or read stay what they are; only the glyphs map back.
    if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
    // The search starts at 0x80: U+00E9 is found at 0x82, while U+263A, the glyph of byte 1, gives
    // '?' and not a control character.
    for (int c = 0x80; c < 0x100; ++c)
        if (CodePage437[c] == codePoint) return static_cast<uint8_t>(c);
    return '?';
}

uint32_t UnicodeOf1252(uint8_t c) { return c >= 0x80 && c < 0xA0 ? CodePage1252High[c - 0x80] : c; }

uint8_t CodePage1252Of(uint32_t codePoint) {
    // 0x80 to 0x9F must go through the table, since those bytes mean other characters: U+20AC
    // becomes 0x80, and U+0080, which the table lacks, becomes '?'.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint < 0x100))
        return static_cast<uint8_t>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (CodePage1252High[i] == codePoint) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

// Writes one to four bytes without a terminating zero, so out needs room for four. U+2588 takes
// the three-byte form and gives E2 96 88.
size_t PutUtf8(uint32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | codePoint >> 6);
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | codePoint >> 12);
        out[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | codePoint >> 18);
    out[1] = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// Needs at least one byte. A length of 0 means a sequence that is valid so far but cut short; a
// malformed one gives its first byte as the character, with length 1.
uint32_t TakeUtf8(const unsigned char* bytes, size_t n, size_t* length) {
    unsigned char first = bytes[0];
    size_t need;
    uint32_t codePoint, least;
    if (first < 0x80) {
        *length = 1;
        return first;
    } else if (first >= 0xC2 && first <= 0xDF) {
        need = 2, codePoint = first & 0x1F, least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        need = 3, codePoint = first & 0x0F, least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        need = 4, codePoint = first & 0x07, least = 0x10000;
    } else {
        *length = 1;
        return first;
    }
    for (size_t i = 1; i < need; ++i) {
        // Tested before bytes[i] is read, which keeps the loop within n.
        if (i == n) {
            *length = 0;
            return 0;
        }
        // Gives up the first byte alone, so the byte that broke the sequence is read anew: C3 41
        // comes out as C3 and then 'A'.
        if ((bytes[i] & 0xC0) != 0x80) {
            *length = 1;
            return first;
        }
        codePoint = codePoint << 6 | (bytes[i] & 0x3F);
    }
    // Refuses what the lead byte alone can't rule out: E0 80 80 is an overlong 0, ED A0 80 the
    // surrogate D800, and F4 90 80 80 is 0x110000, past the last code point.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000)) {
        *length = 1;
        return first;
    }
    *length = need;
    return codePoint;
}

// For terminals not known to speak UTF-8: a stray high byte is reported as NoCharacter, which
// DecodeKey takes for Alt sent as the eighth bit. E1 followed by no continuation byte thus becomes
// Alt+a, where TakeUtf8 would give U+00E1.
uint32_t TakeUtf8OrNone(const unsigned char* bytes, size_t n, size_t* length) {
    uint32_t codePoint = TakeUtf8(bytes, n, length);
    // TakeUtf8 gives a byte that begins no sequence as itself.
    if (*length == 1 && bytes[0] >= 0x80) return NoCharacter;
    return codePoint;
}

CharacterReader ReaderForLocale(const char* name) {
    locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    // The system may lack the locale that the environment names; its name then decides.
    if (!locale) return NamesUtf8(name) ? TakeUtf8 : TakeUtf8OrNone;
    const char* charset = nl_langinfo_l(CODESET, locale);
    bool utf8 = std::strcmp(charset, "UTF-8") == 0;
    if (utf8 || std::strcmp(charset, "ANSI_X3.4-1968") == 0) {  // ASCII: the C locale's
        freelocale(locale);
        return utf8 ? TakeUtf8 : TakeUtf8OrNone;
    }
    // All readers of this kind share CharsetLocale, so a second call for another charset also
    // changes what an earlier returned reader decodes. The old locale is freed here, and the new
    // one must stay allocated while the reader is in use.
    if (CharsetLocale) freelocale(CharsetLocale);
    CharsetLocale = locale;
    return TakeInCharsetLocale;
}

// The choice is made at the first call and kept; later changes to the environment have no effect.
CharacterReader TerminalReader() {
    static CharacterReader reader;
    if (!reader) {
        const char* name = "";
        // In the order of precedence POSIX gives them; a variable set to nothing counts as unset.
        static const char* const Variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        for (const char* variable : Variables) {
            const char* value = std::getenv(variable);
            if (value && *value) {
                name = value;
                break;
            }
        }
        reader = ReaderForLocale(*name ? name : "C");
    }
    return reader;
}

}  // namespace con32::posix
