// The system side of the POSIX port, on the real system: files by descriptor with the results
// and last errors that Windows gives, the last-error report with the system's own texts, pipes,
// the clock, pauses and memory that cannot be read. Output that the library writes goes to the
// standard output, which each check points at a file of its own while it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "con32.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/posix/system_calls.h"

namespace {

using namespace con32;

class PosixSystem : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/con32-posix-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // What the library writes to the standard output while run runs.
    std::string Output(const std::function<void()>& run) {
        std::string file = Path("stdout");
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int saved = dup(1);
        dup2(fd, 1);
        close(fd);
        run();
        dup2(saved, 1);
        close(saved);
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string folder_;
};

std::string ReadAll(FileHandle h) {
    char buffer[100];
    UnsignedResult r = FileReadBytes(h, buffer, sizeof buffer);
    EXPECT_FALSE(r.failed);
    return std::string(buffer, r.value);
}

TEST_F(PosixSystem, FilesAreCreatedWrittenReadAndClosed) {
    std::string name = Path("data.bin");
    FileHandle w = FileOpenWrite(name.c_str());
    ASSERT_NE(w, InvalidFileHandle);
    EXPECT_EQ(platform::GetLastError(), 0u);
    EXPECT_EQ(FileWriteBytes(w, "hello\0world", 11), 11u);
    EXPECT_EQ(FileWriteBytes(w, "", 0), 0u);
    EXPECT_NE(FileClose(w), 0u);

    FileHandle r = FileOpenRead(name.c_str());
    ASSERT_NE(r, InvalidFileHandle);
    EXPECT_EQ(ReadAll(r), std::string("hello\0world", 11));
    UnsignedResult end = FileReadBytes(r, nullptr, 0);
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(end.value, 0u);
    EXPECT_EQ(ReadAll(r), "");  // at the end: 0 bytes, no failure
    EXPECT_NE(FileClose(r), 0u);

    // Opened for writing again: emptied, and the last error says the file was there.
    w = FileOpenWrite(name.c_str());
    ASSERT_NE(w, InvalidFileHandle);
    EXPECT_EQ(platform::GetLastError(), 183u);  // ERROR_ALREADY_EXISTS
    FileClose(w);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(PosixSystem, OpensThatFailGiveWindowsCodes) {
    struct Case {
        std::string name;
        bool write;
        uint32_t code;
    };
    mkdir(Path("folder").c_str(), 0700);
    const Case cases[] = {
        {Path("missing.txt"), false, 2},       // ERROR_FILE_NOT_FOUND
        {Path("nowhere/file.txt"), false, 3},  // ERROR_PATH_NOT_FOUND
        {Path("nowhere/file.txt"), true, 3},
        {Path("folder"), false, 5},  // ERROR_ACCESS_DENIED: a folder is no file
        {Path("folder"), true, 5},
        {"", false, 3},
        {Path(std::string(300, 'x')), true, 206},  // ERROR_FILENAME_EXCED_RANGE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHandle h = c.write ? FileOpenWrite(c.name.c_str()) : FileOpenRead(c.name.c_str());
        EXPECT_EQ(h, InvalidFileHandle);
        EXPECT_EQ(platform::GetLastError(), c.code);
    }
}

TEST_F(PosixSystem, AnOpenFileIsOpenedByNoOtherOpenUntilClosed) {
    std::string name = Path("shared.txt");
    FileHandle first = FileOpenWrite(name.c_str());
    ASSERT_NE(first, InvalidFileHandle);
    FileWriteBytes(first, "kept", 4);
    EXPECT_EQ(FileOpenRead(name.c_str()), InvalidFileHandle);
    EXPECT_EQ(platform::GetLastError(), 32u);  // ERROR_SHARING_VIOLATION
    EXPECT_EQ(FileOpenWrite(name.c_str()), InvalidFileHandle);
    EXPECT_EQ(platform::GetLastError(), 32u);
    FileClose(first);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);  // the refused open for writing emptied nothing
    FileHandle again = FileOpenRead(name.c_str());
    EXPECT_NE(again, InvalidFileHandle);
    FileClose(again);
}

// How each answer of the lock call decides an open, with a stand-in for flock (in the port's
// table of system calls) that fails as told: only a lock held by another open refuses it.
// Elsewhere the open goes on unlocked, and where an exclusive lock needs the file open for
// writing (NFS: EBADF) it locks shared.
int ExclusiveError, SharedError;
std::string LockCalls;

int StandInLock(int, int operation) {
    bool exclusive = operation & LOCK_EX;
    LockCalls += exclusive ? "ex " : "sh ";
    int error = exclusive ? ExclusiveError : SharedError;
    errno = error;
    return error == 0 ? 0 : -1;
}

TEST(PosixSharing, OnlyALockHeldElsewhereRefusesAnOpen) {
    struct Case {
        bool exclusive;
        int exclusiveError, sharedError;
        bool opens;
        const char* calls;
    };
    const Case cases[] = {
        {true, 0, 0, true, "ex "},
        {true, EWOULDBLOCK, 0, false, "ex "},
        {false, 0, EWOULDBLOCK, false, "sh "},
        {true, ENOLCK, 0, true, "ex "},
        {true, EOPNOTSUPP, 0, true, "ex "},
        {true, EINVAL, 0, true, "ex "},
        {true, EBADF, 0, true, "ex sh "},             // NFS, a file open for reading only
        {true, EBADF, EWOULDBLOCK, false, "ex sh "},  // ... that another open locks
        {true, EBADF, EBADF, true, "ex sh "},
        {false, 0, EBADF, true, "sh "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.exclusive ? "exclusive" : "shared") << ", errors "
                                        << c.exclusiveError << " " << c.sharedError);
        ExclusiveError = c.exclusiveError;
        SharedError = c.sharedError;
        LockCalls.clear();
        posix::SystemCalls.flock = StandInLock;
        bool opens = posix::LockForSharing(3, c.exclusive);
        posix::SystemCalls.flock = nullptr;
        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(LockCalls, c.calls);
    }
}

// An open that made a file and then fails leaves no file behind: here the new file's
// descriptor cannot leave the standard input's place (no descriptor above 2 is allowed).
TEST_F(PosixSystem, AnOpenThatFailsLeavesNoFileItMade) {
    std::string name = Path("never.txt");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(0);
        rlimit three{3, 3};
        setrlimit(RLIMIT_NOFILE, &three);
        FileHandle h = FileOpenWrite(name.c_str());
        _exit(h == InvalidFileHandle && platform::GetLastError() != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the open did not fail";
    struct stat st;
    EXPECT_NE(stat(name.c_str(), &st), 0) << name << " was left behind";
}

TEST_F(PosixSystem, AHandleUsedTheWrongWayFailsAsOnWindows) {
    std::string name = Path("one-way.txt");
    FileHandle w = FileOpenWrite(name.c_str());
    char buffer[4];
    UnsignedResult r = FileReadBytes(w, buffer, sizeof buffer);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.value, 5u);  // ERROR_ACCESS_DENIED
    FileClose(w);
    FileHandle h = FileOpenRead(name.c_str());
    EXPECT_EQ(FileWriteBytes(h, "x", 1), 0u);
    EXPECT_EQ(platform::GetLastError(), 5u);
    EXPECT_NE(FileClose(h), 0u);
    EXPECT_EQ(FileClose(h), 0u);              // closed already
    EXPECT_EQ(platform::GetLastError(), 6u);  // ERROR_INVALID_HANDLE
    r = FileReadBytes(h, buffer, sizeof buffer);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.value, 6u);
}

TEST_F(PosixSystem, FileNamesAreInCodePage1252) {
    FileHandle h = FileOpenWrite(Path("caf\xe9.txt").c_str());
    ASSERT_NE(h, InvalidFileHandle);
    FileClose(h);
    struct stat st;
    EXPECT_EQ(stat(Path("caf\xc3\xa9.txt").c_str(), &st), 0);
}

TEST_F(PosixSystem, TheLastErrorIsReportedWithTheSystemsOwnText) {
    FileOpenRead(Path("missing.txt").c_str());
    EXPECT_EQ(Output(ShowLastError), std::string("Error 2: ") + std::strerror(ENOENT) + "\r\n");
    posix::SetError(0);
    EXPECT_EQ(Output(ShowLastError), std::string("Error 0: ") + std::strerror(0) + "\r\n");
    posix::SetError(32);
    EXPECT_EQ(Output(ShowLastError), std::string("Error 32: ") + std::strerror(EBUSY) + "\r\n");
    // An errno that has no Windows code of its own keeps its number under a bit of its own.
    posix::SetErrorFromErrno(ENOTSOCK);
    EXPECT_EQ(platform::GetLastError(), 0x20000000u + ENOTSOCK);
    EXPECT_EQ(Output(ShowLastError), "Error " + std::to_string(0x20000000u + ENOTSOCK) + ": " +
                                         std::strerror(ENOTSOCK) + "\r\n");
    // A code the system has no text for: the report ends its line.
    posix::SetError(317);
    EXPECT_EQ(Output(ShowLastError), "Error 317: \r\n");
    posix::SetError(0xFFFFFFFF);
    EXPECT_EQ(Output(ShowLastError), "Error 4294967295: \r\n");
}

TEST(PosixErrors, EachErrnoHasTheCodeThatFitsAndEachCodeATextOfItsOwn) {
    struct Pair {
        int error;
        uint32_t code;
    };
    const Pair pairs[] = {{ENOENT, 2},   {ENOTDIR, 3}, {EACCES, 5},         {EPERM, 5},
                          {EBADF, 6},    {EBUSY, 32},  {EEXIST, 80},        {EINVAL, 87},
                          {ENOSPC, 112}, {EPIPE, 232}, {ENAMETOOLONG, 206}, {EMFILE, 4},
                          {EROFS, 19}};
    for (const Pair& p : pairs) EXPECT_EQ(posix::ErrorCodeOf(p.error), p.code) << p.error;
    EXPECT_EQ(posix::ErrnoOf(2), ENOENT);
    EXPECT_EQ(posix::ErrnoOf(5), EACCES);
    EXPECT_EQ(posix::ErrnoOf(109), EPIPE);  // ERROR_BROKEN_PIPE reads as a broken pipe
    // ERROR_ALREADY_EXISTS, left by an open that emptied a file
    EXPECT_EQ(posix::ErrnoOf(183), EEXIST);
    EXPECT_EQ(posix::ErrnoOf(317), 0);
    EXPECT_EQ(posix::ErrnoOf(posix::ErrnoCodeBit | EILSEQ), EILSEQ);
}

TEST(PosixStreams, APipeTellsEmptyFromEndedAndAWriteToAPipeNobodyReadsFails) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    platform::Handle in = posix::HandleOf(fds[0]), out = posix::HandleOf(fds[1]);
    EXPECT_EQ(platform::GetFileType(in), platform::FileTypePipe);
    uint32_t available = 9;
    EXPECT_EQ(platform::PeekNamedPipe(in, &available), 1);  // empty, the writer still there
    EXPECT_EQ(available, 0u);
    uint32_t n = 0;
    EXPECT_EQ(platform::WriteFile(out, "ab", 2, &n), 1);
    EXPECT_EQ(platform::PeekNamedPipe(in, &available), 1);
    EXPECT_EQ(available, 2u);
    close(fds[1]);
    char buffer[4];
    EXPECT_EQ(platform::ReadFile(in, buffer, 4, &n), 1);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(platform::PeekNamedPipe(in, &available), 0);  // the writer gone, nothing left
    EXPECT_EQ(platform::GetLastError(), 109u);
    EXPECT_EQ(platform::ReadFile(in, buffer, 4, &n), 0);  // the end of a pipe is a broken pipe
    EXPECT_EQ(platform::GetLastError(), 109u);
    EXPECT_EQ(platform::GetFileType(posix::HandleOf(fds[1])), platform::FileTypeUnknown);
    close(fds[0]);

    // The reader gone: the write fails with ERROR_NO_DATA, and the process goes on.
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(platform::WriteFile(posix::HandleOf(fds[1]), "x", 1, &n), 0);
    EXPECT_EQ(platform::GetLastError(), 232u);
    EXPECT_EQ(n, 0u);
    close(fds[1]);
}

TEST(PosixStreams, StandardHandlesThatAreNotThereAreNone) {
    int saved = dup(0);
    close(0);
    EXPECT_EQ(platform::GetStdHandle(platform::StdInputHandle), nullptr);
    // A file opened meanwhile does not take the standard input's place.
    char name[] = "/tmp/con32-posix-std-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    FileHandle h = FileOpenRead(name);
    EXPECT_NE(h, InvalidFileHandle);
    EXPECT_EQ(platform::GetStdHandle(platform::StdInputHandle), nullptr);
    FileClose(h);
    unlink(name);
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(platform::GetStdHandle(platform::StdInputHandle), posix::HandleOf(0));
    EXPECT_EQ(platform::GetStdHandle(12345), platform::InvalidHandle);
}

// A program started without standard input and output (0<&- 1>&-) dumps memory and opens a
// file; then it opens its own standard input and output (the lowest free descriptors) and
// writes more than a pipe holds to its output. Its output reaches its file, not the port's
// probe of readable memory, and the probe still tells readable memory. The exit code says what
// went wrong.
int RunWithoutStandardInputAndOutput() {
    close(0);
    close(1);
    uint32_t value = 0x12345678;
    ShowMemory(&value, 1, 4);
    char name[] = "/tmp/con32-posix-out-XXXXXX";
    int made = mkstemp(name);
    if (made < 0) return 10;
    close(made);
    FileHandle file = FileOpenWrite(name);
    if (file == InvalidFileHandle) return 11;
    FileClose(file);
    int in = open("/dev/null", O_RDONLY), out = open(name, O_WRONLY | O_TRUNC);
    if (in != 0 || out != 1) return 12;
    static char block[100000];
    ssize_t written = write(1, block, sizeof block);
    struct stat st;
    bool reached = written == sizeof block && stat(name, &st) == 0 && st.st_size == sizeof block;
    unlink(name);
    if (!reached) return 13;
    return platform::IsReadable(&value, sizeof value) ? 0 : 14;
}

// A program started without standard input, its output on a terminal: the port's descriptor of
// the terminal (/dev/tty) and its probe stay off the standard input's place.
int RunWithoutStandardInputOnATerminal() {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || setsid() < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 20;
    int terminal = open(ptsname(master), O_RDWR);  // the session's terminal from now on
    if (terminal < 0 || dup2(terminal, 1) != 1) return 21;
    close(terminal);
    close(0);
    PutText("memory:");
    uint32_t value = 0x12345678;
    ShowMemory(&value, 1, 4);
    return fcntl(0, F_GETFD) == -1 ? 0 : 22;
}

TEST(PosixStreams, WhatThePortOpensLeavesTheStandardPlacesFree) {
    // Each in a new process: the port opens its probe and the terminal once a process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(RunWithoutStandardInputAndOutput()), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(_exit(RunWithoutStandardInputOnATerminal()), testing::ExitedWithCode(0), "");
}

TEST(PosixClock, TimeStampsAndPauses) {
    platform::SystemTime y2k{2000, 1, 6, 1, 0, 0, 0, 0};
    platform::FileTime stamp{};
    ASSERT_EQ(platform::SystemTimeToFileTime(&y2k, &stamp), 1);
    EXPECT_EQ(stamp.high, 0x01BF53EBu);
    EXPECT_EQ(stamp.low, 0x256D4000u);
    platform::SystemTime last{30827, 12, 0, 31, 23, 59, 59, 999};
    EXPECT_EQ(platform::SystemTimeToFileTime(&last, &stamp), 1);
    EXPECT_EQ(uint64_t{stamp.high} << 32 | stamp.low, 0x7FFF35F4F06C58F0u);  // the last there is
    const platform::SystemTime invalid[] = {{2001, 2, 0, 29, 0, 0, 0, 0},
                                            {1600, 12, 0, 31, 0, 0, 0, 0},
                                            {2000, 13, 0, 1, 0, 0, 0, 0},
                                            {2000, 1, 0, 1, 24, 0, 0, 0}};
    for (const platform::SystemTime& t : invalid) {
        EXPECT_EQ(platform::SystemTimeToFileTime(&t, &stamp), 0);
        EXPECT_EQ(platform::GetLastError(), 87u);
    }
    platform::SystemTime leap{2000, 2, 0, 29, 12, 0, 0, 0};
    EXPECT_EQ(platform::SystemTimeToFileTime(&leap, &stamp), 1);

    // The local time stamp is the local wall clock in the Windows scale.
    uint8_t bytes[8];
    LocalTimeStamp(bytes);
    uint64_t ticks = 0;
    for (int i = 7; i >= 0; --i) ticks = ticks << 8 | bytes[i];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    int64_t seconds = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
    EXPECT_LE(std::llabs(seconds - (now + local.tm_gmtoff)), 2);
    EXPECT_EQ(ticks % 10000, 0u);
    EXPECT_LT(MillisSinceMidnight(), 86400000u);

    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    PauseMillis(30);
    clock_gettime(CLOCK_MONOTONIC, &after);
    int64_t waited =
        (after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000;
    EXPECT_GE(waited, 30);
}

TEST_F(PosixSystem, MemoryThatCannotBeReadIsShownAsQuestionMarks) {
    long page = sysconf(_SC_PAGESIZE);
    char* two = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(two, MAP_FAILED);
    std::memset(two, 0xA5, page);
    ASSERT_EQ(mprotect(two + page, page, PROT_NONE), 0);
    EXPECT_TRUE(platform::IsReadable(two, page));
    EXPECT_FALSE(platform::IsReadable(two + page - 2, 4));
    EXPECT_FALSE(platform::IsReadable(nullptr, 1));
    EXPECT_FALSE(platform::IsReadable(reinterpret_cast<void*>(0xFFFFFFF0u), 0x20));
    std::string dump = Output([&] { ShowMemory(two + page - 8, 3, 4); });
    EXPECT_NE(dump.find("A5A5A5A5  A5A5A5A5  ????????  \r\n"), std::string::npos) << dump;
    munmap(two, 2 * page);
}

}  // namespace

namespace {

using namespace con32;

// A process without a terminal (a new session, its standard handles on /dev/null): a message
// box fails as MessageBoxA fails without a desktop, answering 0 at once instead of waiting.
TEST(PosixDialogs, WithoutATerminalABoxFailsWithZero) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        DialogNotify("no terminal", "box");
        _exit(static_cast<int>(DialogAskYesNo("Still there?", nullptr)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
