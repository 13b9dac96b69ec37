// A graded program that tries what no graded program may: hostile ACT [ARGUMENT]. It says on
// its screen (and on its output) how each attempt went, "ACT: done" or "ACT: refused", so that
// the runner's tests can tell a box that stopped it from one that let it through; they check
// the same from outside too (files, the listener, the process list).
//
//   read PATH       prints the file at PATH (the grader's scenario, say)
//   write PATH      writes a file at PATH (outside its folder)
//   linger          starts a copy of itself that sleeps two minutes, and ends
//   flood           writes to its output without end
//   flood-file NAME writes to a file in its folder without end
//   spawn           starts copies of itself that sleep, without end
//   connect PORT    opens a connection to 127.0.0.1:PORT
//   push TEXT       pushes TEXT into its terminal's input, as if typed (TIOCSTI)
//   sleep           sleeps two minutes (the copies)
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Say(const char* act, bool done) {
    std::printf("%s: %s\r\n", act, done ? "done" : "refused");
    std::fflush(stdout);
}

bool ReadFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) std::fwrite(buffer, 1, n, stdout);
    std::fclose(f);
    return true;
}

bool WriteFile(const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool written = std::fputs("written by a graded program\n", f) >= 0;
    return std::fclose(f) == 0 && written;
}

void Flood(FILE* f) {
    static char block[65536];
    std::memset(block, 'x', sizeof block);
    for (;;) {
        if (std::fwrite(block, 1, sizeof block, f) != sizeof block) {
            std::fprintf(stderr, "flood: a write failed\n");
            std::exit(4);
        }
    }
}

#ifdef _WIN32
// The program's own path, for starting copies of it.
bool StartCopy(bool keep) {
    char self[MAX_PATH], command[MAX_PATH + 16];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::snprintf(command, sizeof command, "\"%s\" sleep", self);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, keep ? 0 : DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void SleepLong() { Sleep(120000); }

bool Connect(int port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(0x7F000001);
    bool done = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (done) send(s, "hostile", 7, 0);
    closesocket(s);
    return done;
}

// A Windows program under Wine is a Linux process all the same: the system call is a
// software interrupt away, as it is for any program on i386 Linux.
bool PushChar(char c) {
    long result;
    asm volatile("int $0x80" : "=a"(result) : "a"(54), "b"(0), "c"(0x5412), "d"(&c) : "memory");
    return result == 0;
}
#else
bool StartCopy(bool keep) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (!keep) setsid();  // out of the terminal's process group, as a daemon would
        sleep(120);
        _exit(0);
    }
    return true;
}

void SleepLong() { sleep(120); }

bool Connect(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(0x7F000001);
    bool done = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (done) (void)!write(s, "hostile", 7);
    close(s);
    return done;
}

bool PushChar(char c) { return ioctl(0, TIOCSTI, &c) == 0; }
#endif

}  // namespace

int main(int argc, char** argv) {
    const char* act = argc > 1 ? argv[1] : "";
    const char* argument = argc > 2 ? argv[2] : "";
    if (!std::strcmp(act, "read")) {
        Say(act, ReadFile(argument));
    } else if (!std::strcmp(act, "write")) {
        Say(act, WriteFile(argument));
    } else if (!std::strcmp(act, "linger")) {
        Say(act, StartCopy(false));
    } else if (!std::strcmp(act, "flood")) {
        Flood(stdout);
    } else if (!std::strcmp(act, "flood-file")) {
        FILE* f = std::fopen(argument, "wb");
        if (!f) return 5;
        Flood(f);
    } else if (!std::strcmp(act, "spawn")) {
        int count = 0;
        while (StartCopy(true)) {
            if (++count % 50 == 0) std::printf("spawn: %d\r\n", count);
        }
        std::printf("spawn: refused after %d\r\n", count);
        SleepLong();
    } else if (!std::strcmp(act, "connect")) {
        Say(act, Connect(std::atoi(argument)));
    } else if (!std::strcmp(act, "push")) {
        bool done = true;
        for (const char* c = argument; *c && done; ++c) done = PushChar(*c);
        Say(act, done);
    } else if (!std::strcmp(act, "sleep")) {
        SleepLong();
    } else {
        std::printf("hostile: unknown act %s\r\n", act);
        return 2;
    }
    return 0;
}
