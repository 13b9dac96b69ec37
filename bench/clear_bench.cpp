// ClearConsole on an 80x9001 screen buffer of the real console, against a bare loop of the same
// console calls (the buffer's record, then two writes a row and the cursor home), alternating,
// ROUNDS times each. Writes one line a round to clear_bench.txt: "library-ms bare-ms".
#include <windows.h>

#include <cstdio>

#include "con32.h"

namespace {

constexpr int Rounds = 5;
constexpr SHORT Columns = 80, Rows = 9001;

double Now() {
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void BareClear(HANDLE out) {
    static char blanks[Columns];
    static WORD attributes[Columns];
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    for (SHORT i = 0; i < Columns; ++i) {
        blanks[i] = ' ';
        attributes[i] = info.wAttributes;
    }
    DWORD written;
    for (SHORT row = 0; row < info.dwSize.Y; ++row) {
        WriteConsoleOutputCharacterA(out, blanks, Columns, COORD{0, row}, &written);
        WriteConsoleOutputAttribute(out, attributes, Columns, COORD{0, row}, &written);
    }
    SetConsoleCursorPosition(out, COORD{0, 0});
}

}  // namespace

int main() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO before;
    if (!GetConsoleScreenBufferInfo(out, &before)) return 2;
    if (!SetConsoleScreenBufferSize(out, COORD{Columns, Rows})) return 3;
    FILE* f = std::fopen("clear_bench.txt", "w");
    if (!f) return 4;
    for (int round = 0; round < Rounds; ++round) {
        double t0 = Now();
        ClearConsole();
        double t1 = Now();
        BareClear(out);
        double t2 = Now();
        std::fprintf(f, "%.1f %.1f\n", t1 - t0, t2 - t1);
        std::fflush(f);
    }
    std::fclose(f);
    SetConsoleScreenBufferSize(out, before.dwSize);
    return 0;
}
