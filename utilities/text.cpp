// Operations on zero-terminated texts. They use no static storage and call nothing outside
// this file, so any operation of the library may use them.
#include "con32.h"

extern "C" uint32_t TextLen(const char* text) {
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}
