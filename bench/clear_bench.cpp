// Times ClearConsole on an 80x9001 screen buffer of the real console and writes the figure.
#include <windows.h>

#include <cstdio>

#include "con32.h"

int main() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO before;
    GetConsoleScreenBufferInfo(out, &before);
    if (!SetConsoleScreenBufferSize(out, COORD{80, 9001})) return 2;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    ClearConsole();
    QueryPerformanceCounter(&end);
    SetConsoleScreenBufferSize(out, before.dwSize);
    FILE* f = std::fopen("clear_bench.txt", "w");
    if (!f) return 3;
    std::fprintf(f, "%.1f\n", 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart);
    std::fclose(f);
    return 0;
}
