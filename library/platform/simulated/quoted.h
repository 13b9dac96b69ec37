// Bytes as the simulator shows them in its call log, and the tests in their messages (the
// console tests of the windows build too): in double quotes, CR and LF as \r and \n, a quote or
// a backslash after a backslash, and any other byte outside printable ASCII as \xNN, so that two
// texts that differ never look alike. Needs nothing but the C++ library.
#ifndef CON32_SIM_QUOTED_H
#define CON32_SIM_QUOTED_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace con32_test {

inline std::string Quoted(const void* bytes, size_t n) {
    std::string s = "\"";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == '\r') s += "\\r";
        else if (c == '\n') s += "\\n";
        else if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            s += b;
        } else s += static_cast<char>(c);
    }
    return s + "\"";
}

}  // namespace con32_test

#endif
