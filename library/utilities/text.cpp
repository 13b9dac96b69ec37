// Operations on zero-terminated texts. They use no static storage and call nothing outside
// this file, so any operation of the library may use them.
#include "con32.h"

extern "C" uint32_t TextLen(const char* text) {
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

extern "C" int TextCompare(const char* first, const char* second) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(first);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(second);
    while (*a == *b && *a != 0) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// Front to back, with the count taken before anything moves: a target that begins at or
// before the source may overlap it.
extern "C" void TextCopy(const char* source, char* target) {
    uint32_t count = TextLen(source) + 1;
    for (uint32_t i = 0; i < count; ++i) target[i] = source[i];
}

// Writes the one new terminator; the trimmed bytes stay in the storage behind it.
extern "C" void TextTrimEnd(char* text, char c) {
    uint32_t n = TextLen(text);
    if (n == 0) return;
    if (c != 0)
        while (n > 0 && text[n - 1] == c) --n;
    text[n] = 0;
}

extern "C" void TextToUpper(char* text) {
    for (; *text != 0; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text & ~0x20);
}
