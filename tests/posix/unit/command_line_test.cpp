// The command line joined from the process's arguments as Windows joins them, so that the
// command tail is the one a Windows program started with the same arguments sees (the cases
// as Wine joined them for a program started from a shell).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix.h"

namespace {

using namespace con32;

std::string Join(std::vector<const char*> arguments, size_t size = 1024) {
    std::vector<char> line(size);
    size_t n = posix::JoinCommandLine(arguments.data(), static_cast<int>(arguments.size()),
                                      line.data(), size);
    EXPECT_EQ(n, std::string(line.data()).size());
    return line.data();
}

TEST(CommandLine, QuotesAsWindowsDoes) {
    struct Case {
        std::vector<const char*> arguments;
        const char* line;
    };
    const Case cases[] = {
        {{"./prog"}, "\"./prog\""},  // the program always in quotes
        {{"./prog", "one", "two"}, "\"./prog\" one two"},
        {{"prog", "a b"}, "\"prog\" \"a b\""},
        {{"prog", ""}, "\"prog\" \"\""},
        {{"prog", "tab\tx"}, "\"prog\" \"tab\tx\""},
        {{"prog", "x\"y"}, "\"prog\" x\\\"y"},  // a quote escaped, not quoted
        {{"prog", "c\\"}, "\"prog\" c\\"},      // backslashes alone stay
        {{"prog", "p\\\\q"}, "\"prog\" p\\\\q"},
        {{"prog", "d e\\"}, "\"prog\" \"d e\\\\\""},          // doubled before the closing quote
        {{"prog", "f\\\"g h"}, "\"prog\" \"f\\\\\\\"g h\""},  // and before an escaped quote
        {{"prog", "\\\""}, "\"prog\" \\\\\\\""},
        {{"my prog", "x"}, "\"my prog\" x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Join(c.arguments), c.line);
    }
}

TEST(CommandLine, StopsAtTheSizeGiven) {
    EXPECT_EQ(Join({"prog", "one", "two"}, 12), "\"prog\" one ");
    EXPECT_EQ(Join({"prog", "one"}, 1), "");
}

}  // namespace
