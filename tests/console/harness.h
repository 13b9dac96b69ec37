// A small test harness for programs that run under Wine in a real console. Each case is
// registered with CONSOLE_TEST; the program runs the cases named on its command line (all of
// them without names), writes "PASS name" or "FAIL name: why" lines to console_results.txt in
// its working folder, ends the file with "N passed, M failed" and exits with the failure count.
// The screen belongs to the cases, so the harness writes nothing to it.
#ifndef CON32_CONSOLE_HARNESS_H
#define CON32_CONSOLE_HARNESS_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

using TestFunction = void (*)();
struct Registrar {
    Registrar(const char* name, TestFunction f);
};

void Fail(const char* file, int line, const std::string& what);
std::string Show(const std::string& s);  // quoted, with control characters escaped

// --- The real console, read and driven directly through kernel32 ---------------------------
HANDLE In();
HANDLE Out();
// Blanks the whole buffer with attribute 0x07 and homes the cursor, without the library.
void ResetScreen();
std::string ScreenRow(int row);  // trailing blanks removed
WORD AttrAt(int column, int row);
COORD CursorAt();
COORD BufferSize();
// Writes a key event into the console's input queue.
void PushKey(WORD virtualKey, WORD scanCode, char character, DWORD controlKeyState = 0,
             bool down = true);
void PushMouse();
DWORD PendingEvents();
DWORD InputMode();

}  // namespace harness

#define CONSOLE_TEST(name)                                   \
    static void name();                                      \
    static harness::Registrar name##_registrar(#name, name); \
    static void name()

#define CHECK(cond)                                                         \
    do {                                                                    \
        if (!(cond)) harness::Fail(__FILE__, __LINE__, "CHECK(" #cond ")"); \
    } while (0)

#define CHECK_EQ(actual, expected)                                                              \
    do {                                                                                        \
        auto a_ = (actual);                                                                     \
        auto e_ = (expected);                                                                   \
        if (!(a_ == e_))                                                                        \
            harness::Fail(__FILE__, __LINE__,                                                   \
                          std::string(#actual " == " #expected ": got ") + std::to_string(a_) + \
                              ", expected " + std::to_string(e_));                              \
    } while (0)

#define CHECK_TEXT(actual, expected)                                                          \
    do {                                                                                      \
        std::string a_ = (actual);                                                            \
        std::string e_ = (expected);                                                          \
        if (a_ != e_)                                                                         \
            harness::Fail(__FILE__, __LINE__,                                                 \
                          std::string(#actual ": got ") + harness::Show(a_) + ", expected " + \
                              harness::Show(e_));                                             \
    } while (0)

#endif
