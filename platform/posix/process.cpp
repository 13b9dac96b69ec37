// The process: its command line, its end, the clock and pauses, and which memory it can read.
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix.h"

namespace con32::posix {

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

namespace {

// The process's arguments, as the C library hands them to the program's initialisers.
int ArgumentCount;
char** Arguments;

void KeepArguments(int argc, char** argv, char**) {
    ArgumentCount = argc;
    Arguments = argv;
}
// Run with the other initialisers of the program, before main.
__attribute__((section(".init_array"), used)) void (*const KeepArgumentsAtStart)(int, char**, char**) =
    KeepArguments;

// The command line, built once; Windows allows no longer one.
char CommandLine[32768];
bool CommandLineBuilt;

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

// The date and time now, local or UTC.
void Now(bool local, platform::SystemTime* time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    if (local) localtime_r(&now.tv_sec, &t);
    else gmtime_r(&now.tv_sec, &t);
    time->year = static_cast<uint16_t>(t.tm_year + 1900);
    time->month = static_cast<uint16_t>(t.tm_mon + 1);
    time->dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    time->day = static_cast<uint16_t>(t.tm_mday);
    time->hour = static_cast<uint16_t>(t.tm_hour);
    time->minute = static_cast<uint16_t>(t.tm_min);
    time->second = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);  // no leap second
    time->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The ends of a pipe for IsReadable, which the system refuses to copy unreadable memory into;
// above the standard descriptors, which a program started without them may open later.
int ProbePipe[2] = {-1, -1};

}  // namespace
}  // namespace con32::posix

namespace con32::platform {

const char* GetCommandLineA() {
    if (!posix::CommandLineBuilt) {
        static const char* const NoArguments[] = {""};
        const char* const* arguments = posix::Arguments ? posix::Arguments : NoArguments;
        posix::JoinCommandLine(arguments, posix::Arguments ? posix::ArgumentCount : 1, posix::CommandLine,
                               sizeof posix::CommandLine);
        posix::ToCodePage1252(posix::CommandLine);
        posix::CommandLineBuilt = true;
    }
    return posix::CommandLine;
}

void ExitProcess(uint32_t code) { std::exit(static_cast<int>(code)); }

void GetLocalTime(SystemTime* time) { posix::Now(true, time); }

void GetSystemTime(SystemTime* time) { posix::Now(false, time); }

int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    static const uint16_t DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const uint8_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const SystemTime& t = *time;
    bool leap = posix::IsLeapYear(t.year);
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth[t.month - 1] + (t.month == 2 && leap) || t.hour > 23 ||
        t.minute > 59 || t.second > 59 || t.milliseconds > 999) {
        posix::SetError(platform::ErrorInvalidParameter);
        return 0;
    }
    // 1601 begins a 400-year cycle of the calendar, so the leap days before a year count simply.
    uint64_t years = t.year - 1601u;
    uint64_t days = years * 365 + years / 4 - years / 100 + years / 400 +
                    DaysBeforeMonth[t.month - 1] + (t.month > 2 && leap) + t.day - 1u;
    uint64_t millis = ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000u + t.milliseconds;
    uint64_t ticks = millis * 10000;
    fileTime->low = static_cast<uint32_t>(ticks);
    fileTime->high = static_cast<uint32_t>(ticks >> 32);
    return 1;
}

void Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == 0xFFFFFFFF) {  // INFINITE
        for (;;) pause();
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool IsReadable(const void* address, uint32_t size) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    uintptr_t end = at + size;
    if (end < at) return false;
    if (size == 0) return true;
    if (posix::ProbePipe[0] < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        ends[0] = posix::AboveStandard(ends[0]);
        ends[1] = posix::AboveStandard(ends[1]);
        if (ends[0] < 0 || ends[1] < 0) {
            if (ends[0] >= 0) close(ends[0]);
            if (ends[1] >= 0) close(ends[1]);
            return false;
        }
        posix::ProbePipe[0] = ends[0];
        posix::ProbePipe[1] = ends[1];
    }
    // Readability belongs to pages: one byte of each page the range touches tells.
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (;;) {
        char byte;
        if (write(posix::ProbePipe[1], reinterpret_cast<const void*>(at), 1) != 1) return false;
        if (read(posix::ProbePipe[0], &byte, 1) != 1) return false;
        uintptr_t next = (at / page + 1) * page;
        if (next == 0 || next >= end) return true;
        at = next;
    }
}

}  // namespace con32::platform
