/*
 * Collects test cases while static objects are constructed, then runs the wanted ones one after
 * another from main. The checks inside a case report through Fail, which appends to one shared
 * string; main empties it before each case and takes an empty string afterwards as a pass. The
 * remaining functions read and drive the console through direct system calls, so a case can
 * compare the library's effect with what the console itself holds.
 */
#include "harness.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/simulated/quoted.h"

namespace harness {
namespace {

struct Case {
    const char* name;
    TestFunction run;
};

// The list is a local static so that it exists at the first registration, whatever order the
// source files' static objects are constructed in.
std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

std::string failures;  // of the case that runs now

}  // namespace

Registrar::Registrar(const char* name, TestFunction f) { Cases().push_back(Case{name, f}); }

// Only records the failure and returns, so the case runs on and may add more, joined by "; ".
void Fail(const char* file, int line, const std::string& what) {
    const char* base = std::strrchr(file, '/');
    char where[300];
    // The directory part is dropped: "a/b.cpp" and 7 give "b.cpp:7: ".
    std::snprintf(where, sizeof where, "%s:%d: ", base ? base + 1 : file, line);
    failures += std::string(failures.empty() ? "" : "; ") + where + what;
}

std::string Show(const std::string& s) { return con32_test::Quoted(s.data(), s.size()); }

HANDLE In() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void ResetScreen() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(Out(), &info);
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, n;
    FillConsoleOutputCharacterA(Out(), ' ', cells, COORD{0, 0}, &n);
    FillConsoleOutputAttribute(Out(), 0x07, cells, COORD{0, 0}, &n);
    SetConsoleTextAttribute(Out(), 0x07);
    SetConsoleCursorPosition(Out(), COORD{0, 0});
}

std::string ScreenRow(int row) {
    COORD size = BufferSize();
    std::string s(size.X, ' ');
    DWORD n = 0;
    ReadConsoleOutputCharacterA(Out(), &s[0], size.X, COORD{0, static_cast<SHORT>(row)}, &n);
    s.resize(n);
    // For "ab  " the last non-blank is at 1, so the erase starts at 2. A blank row gives npos,
    // which wraps to 0 when 1 is added, and the whole string goes.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

WORD AttrAt(int column, int row) {
    WORD a = 0;
    DWORD n = 0;
    ReadConsoleOutputAttribute(Out(), &a, 1,
                               COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)}, &n);
    return a;
}

COORD CursorAt() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(Out(), &info);
    return info.dwCursorPosition;
}

COORD BufferSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(Out(), &info);
    return info.dwSize;
}

void PushKey(WORD virtualKey, WORD scanCode, char character, DWORD controlKeyState, bool down) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    r.Event.KeyEvent.wVirtualScanCode = scanCode;
    r.Event.KeyEvent.uChar.AsciiChar = character;
    r.Event.KeyEvent.dwControlKeyState = controlKeyState;
    DWORD n;
    WriteConsoleInputA(In(), &r, 1, &n);
}

void PushMouse() {
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwMousePosition = COORD{3, 3};
    DWORD n;
    WriteConsoleInputA(In(), &r, 1, &n);
}

DWORD PendingEvents() {
    DWORD n = 0;
    GetNumberOfConsoleInputEvents(In(), &n);
    return n;
}

DWORD InputMode() {
    DWORD m = 0;
    GetConsoleMode(In(), &m);
    return m;
}

}  // namespace harness

int main(int argc, char** argv) {
    using namespace harness;
    FILE* results = std::fopen("console_results.txt", "w");
    if (!results) return 100;
    int passed = 0, failed = 0;
    for (const Case& c : Cases()) {
        // Names only select: cases run in registration order, and a name given twice still runs
        // its case once.
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], c.name) == 0) wanted = true;
        if (!wanted) continue;
        failures.clear();
        c.run();
        if (failures.empty()) {
            ++passed;
            std::fprintf(results, "PASS %s\n", c.name);
        } else {
            ++failed;
            std::fprintf(results, "FAIL %s: %s\n", c.name, failures.c_str());
        }
        // Flushed after each case, so the verdicts so far are in the file even if a later case
        // crashes or hangs.
        std::fflush(results);
    }
    std::fprintf(results, "%d passed, %d failed\n", passed, failed);
    std::fclose(results);
    return failed;
}
