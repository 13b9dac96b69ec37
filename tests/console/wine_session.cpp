// Holds a Wine session open while the Windows-side tests run: as long as one program of the
// prefix lives, Wine keeps its server and system services up, and each test pays only for its
// own program's start. It writes wine_session.ready once it runs, then waits to be killed.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HANDLE ready = CreateFileA("wine_session.ready", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
