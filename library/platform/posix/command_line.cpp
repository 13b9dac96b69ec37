// The command line as Windows would pass the process's arguments: joined and quoted by its
// rules, in code page 1252.
#include <cstring>

#include "platform/posix/posix.h"

namespace con32::posix {
namespace {

// The process's arguments, as the C library hands them to the program's initialisers.
int ArgumentCount;
char** Arguments;

void KeepArguments(int argc, char** argv, char**) {
    ArgumentCount = argc;
    Arguments = argv;
}
// Run with the other initialisers of the program, before main.
__attribute__((section(".init_array"),
               used)) void (*const KeepArgumentsAtStart)(int, char**, char**) = KeepArguments;

// The command line, built once; Windows allows no longer one.
char Line[32768];
bool LineBuilt;

// The arguments in code page 1252, as a Windows program receives them.
void ToCodePage1252(char* text) {
    unsigned char* out = reinterpret_cast<unsigned char*>(text);
    const unsigned char* p = out;
    for (size_t left = std::strlen(text); left > 0;) {
        size_t length = 0;
        uint32_t codePoint = TakeUtf8(p, left, &length);
        if (length == 0) length = 1, codePoint = *p;  // a sequence cut off at the end
        *out++ = CodePage1252Of(codePoint);
        p += length;
        left -= length;
    }
    *out = 0;
}

}  // namespace

size_t JoinCommandLine(const char* const* arguments, int count, char* line, size_t size) {
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) line[n++] = c;
    };
    for (int i = 0; i < count; ++i) {
        const char* argument = arguments[i];
        if (i > 0) put(' ');
        bool quoted = i == 0 || *argument == 0 || std::strpbrk(argument, " \t") != nullptr;
        if (quoted) put('"');
        // Backslashes count only before a quote: there they are doubled and the quote escaped,
        // and so are those before the closing quote.
        size_t backslashes = 0;
        for (const char* p = argument; *p; ++p) {
            if (*p == '\\') {
                ++backslashes;
            } else {
                if (*p == '"')
                    for (size_t b = 0; b <= backslashes; ++b) put('\\');
                backslashes = 0;
            }
            put(*p);
        }
        if (quoted) {
            for (size_t b = 0; b < backslashes; ++b) put('\\');
            put('"');
        }
    }
    if (size > 0) line[n] = 0;
    return n;
}

const char* CommandLine() {
    if (!LineBuilt) {
        static const char* const NoArguments[] = {""};
        const char* const* arguments = Arguments ? Arguments : NoArguments;
        JoinCommandLine(arguments, Arguments ? ArgumentCount : 1, Line, sizeof Line);
        ToCodePage1252(Line);
        LineBuilt = true;
    }
    return Line;
}

}  // namespace con32::posix
