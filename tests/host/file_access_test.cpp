// File access against the simulated system: the exact system calls, and what comes back.
#include <cstring>

#include "console/line_input.h"
#include "fixture.h"

namespace {

// Checks the file functions by their return values and by the log of system calls they leave in
// the simulator. Tests place files with sim::PutFile, which adds nothing to that log, then open,
// read, write and close them. Many clear the log after the open, so the list they compare holds
// just the calls of interest. Handle numbers start over with each fresh process, so the first one
// is h100.
struct OpenCase {
    FileHandle (*open)(const char*);
    const char* call;  // the one system call the open makes
};

// The log escapes backslashes, so the single one in the name shows as two there and is written as
// four here.
const OpenCase Opens[] = {
    {FileOpenWrite, "CreateFileA(\"dir\\\\a b.txt\",0x40000000,0,2,0x80)"},
    {FileOpenRead, "CreateFileA(\"dir\\\\a b.txt\",0x80000000,0,3,0x80)"},
};

}  // namespace

using FileAccessTest = SimTest;

TEST_F(FileAccessTest, OpensMakeOneCallWithFixedArgumentsAndHandTheHandleOn) {
    for (const OpenCase& c : Opens) {
        StartFreshProcess();
        sim::PutFile("dir\\a b.txt", "x");
        FileHandle h = c.open("dir\\a b.txt");
        EXPECT_EQ(sim::Calls(), Lines{c.call});
        EXPECT_NE(h, InvalidFileHandle);
        EXPECT_EQ(FileClose(h), 1u) << c.call;  // the handle is the system's own
    }
}

TEST_F(FileAccessTest, OpenWriteCreatesOrEmptiesTheFile) {
    sim::PutFile("old.txt", "old contents");
    FileHandle existing = FileOpenWrite("old.txt");
    FileHandle missing = FileOpenWrite("new.txt");
    EXPECT_NE(existing, InvalidFileHandle);
    EXPECT_NE(missing, InvalidFileHandle);
    EXPECT_EQ(sim::FileBytes("old.txt"), "");
    EXPECT_TRUE(sim::FileExists("new.txt"));
    EXPECT_EQ(sim::FileBytes("new.txt"), "");
}

// A failed open returns only the invalid handle. The reason stays in the system's last error,
// which the caller must fetch before another call can replace it.
TEST_F(FileAccessTest, FailedOpensLeaveTheSystemsErrorForTheCaller) {
    struct {
        const char* name;
        uint32_t error;
    } cases[] = {
        {"missing.txt", 2},
        {"", 3},
        {nullptr, 3},
        {"a?b", 123},
    };
    for (auto& c : cases) {
        StartFreshProcess();
        EXPECT_EQ(FileOpenRead(c.name), InvalidFileHandle);
        EXPECT_EQ(sim::CallCount("CreateFileA"), 1);
        EXPECT_EQ(sim::Calls().size(), 1u) << "nothing after the failed open";
        // GetLastError can appear in the log too, so the count of calls is checked before this
        // line asks for the code.
        EXPECT_EQ(platform::GetLastError(), c.error) << (c.name ? c.name : "null");
    }
    StartFreshProcess();
    EXPECT_EQ(FileOpenWrite("a|b"), InvalidFileHandle);
    EXPECT_FALSE(sim::FileExists("a|b"));
}

TEST_F(FileAccessTest, NoSecondOpenWhileTheFileIsOpenInEitherDirection) {
    FileHandle (*const opens[])(const char*) = {FileOpenWrite, FileOpenRead};
    // Four pairs run: write-write, write-read, read-write and read-read. Both opens pass 0 as the
    // share argument of CreateFileA, so even two readers shut each other out.
    for (auto first : opens)
        for (auto second : opens) {
            StartFreshProcess();
            sim::PutFile("f.bin", "0123456789");
            FileHandle h = first("f.bin");
            ASSERT_NE(h, InvalidFileHandle);
            EXPECT_EQ(second("f.bin"), InvalidFileHandle);
            EXPECT_EQ(platform::GetLastError(), 32u);
            EXPECT_NE(FileClose(h), 0u);
            FileHandle again = second("f.bin");
            EXPECT_NE(again, InvalidFileHandle) << "the file opens again once closed";
            FileClose(again);
        }
}

TEST_F(FileAccessTest, ReadsDeliverTheBytesThenZeroAtTheEnd) {
    sim::PutFile("ten.bin", std::string("0123\0\r\n789", 10));
    FileHandle h = FileOpenRead("ten.bin");
    char buffer[100];
    std::memset(buffer, '#', sizeof buffer);
    sim::ClearCalls();

    UnsignedResult first = FileReadBytes(h, buffer, 100);
    EXPECT_EQ(first.value, 10u);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(std::string(buffer, 11), std::string("0123\0\r\n789#", 11));
    EXPECT_EQ(con32::ReadCount, 10u);  // the count lands in the storage shared with GetLine

    // The end of the file is a successful read of zero bytes. A request for zero bytes gives the
    // same result, so a loop that asks for none cannot tell the two apart.
    UnsignedResult atEnd = FileReadBytes(h, buffer, 100);
    UnsignedResult none = FileReadBytes(h, buffer, 0);
    EXPECT_EQ(atEnd.value, 0u);
    EXPECT_FALSE(atEnd.failed);
    EXPECT_EQ(none.value, 0u);
    EXPECT_FALSE(none.failed);
    EXPECT_EQ(sim::Calls(),
              (Lines{"ReadFile(h100,100)", "ReadFile(h100,100)", "ReadFile(h100,0)"}));
}

TEST_F(FileAccessTest, ZeroBytesAskedFromAFullFileReadsNothing) {
    sim::PutFile("f.bin", "abc");
    FileHandle h = FileOpenRead("f.bin");
    char buffer[4] = "zzz";
    // This leaves the read position at the start. The next reads give "ab" and then "c", one byte
    // of the five asked for, so the buffer's fourth byte stays zero and ends the string.
    EXPECT_EQ(FileReadBytes(h, buffer, 0).value, 0u);
    EXPECT_EQ(FileReadBytes(h, buffer, 2).value, 2u);
    EXPECT_EQ(FileReadBytes(h, buffer + 2, 5).value, 1u);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(FileAccessTest, FailedReadReturnsTheSystemsCodeTakenAtOnce) {
    FileHandle w = FileOpenWrite("w.bin");
    char buffer[8];
    sim::ClearCalls();
    UnsignedResult denied = FileReadBytes(w, buffer, 4);
    EXPECT_TRUE(denied.failed);
    EXPECT_EQ(denied.value, platform::ErrorAccessDenied);  // a write handle
    // The error is fetched directly after ReadFile, with no call between them that could replace
    // it.
    EXPECT_EQ(sim::Calls(), (Lines{"ReadFile(h100,4)", "GetLastError()"}));

    // The armed failure waits for ReadFile, so the open in between still succeeds. The read uses
    // it up, and the next one reports its own error.
    sim::FailOnce("ReadFile", platform::ErrorGenFailure);
    sim::PutFile("r.bin", "data");
    UnsignedResult failed = FileReadBytes(FileOpenRead("r.bin"), buffer, 4);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.value, platform::ErrorGenFailure);

    UnsignedResult closed = FileReadBytes(InvalidFileHandle, buffer, 4);
    EXPECT_TRUE(closed.failed);
    EXPECT_EQ(closed.value, platform::ErrorInvalidHandle);
}

TEST_F(FileAccessTest, WritesReturnTheCountTheSystemTook) {
    FileHandle w = FileOpenWrite("out.bin");
    sim::ClearCalls();
    EXPECT_EQ(FileWriteBytes(w, "hello", 5), 5u);
    EXPECT_EQ(FileWriteBytes(w, "ignored", 0), 0u);
    EXPECT_EQ(FileWriteBytes(w, "\r\n\0x", 4), 4u);
    EXPECT_EQ(sim::Calls(), (Lines{"WriteFile(h100,\"hello\",5)", "WriteFile(h100,\"\",0)",
                                   "WriteFile(h100,\"\\r\\n\\x00x\",4)"}));
    EXPECT_EQ(sim::FileBytes("out.bin"), std::string("hello\r\n\0x", 9));
}

TEST_F(FileAccessTest, FailedWritesShowOnlyAsZeroBytesWritten) {
    sim::PutFile("in.txt", "keep");
    FileHandle r = FileOpenRead("in.txt");
    sim::ClearCalls();
    // Unlike a read, a failed write hands back no error code, and its 0 looks just like a
    // successful write of zero bytes.
    EXPECT_EQ(FileWriteBytes(r, "xy", 2), 0u);
    EXPECT_EQ(sim::Calls(), (Lines{"WriteFile(h100,\"xy\",2)"}));  // no error fetched
    EXPECT_EQ(sim::FileBytes("in.txt"), "keep");

    FileHandle w = FileOpenWrite("out.txt");
    EXPECT_EQ(FileWriteBytes(w, "ab", 2), 2u);
    sim::FailOnce("WriteFile", platform::ErrorGenFailure);
    EXPECT_EQ(FileWriteBytes(w, "cd", 2), 0u) << "not the count of the write before";
    EXPECT_EQ(FileWriteBytes(InvalidFileHandle, "ef", 2), 0u);
}

TEST_F(FileAccessTest, CloseHandsOnTheSystemsResult) {
    sim::PutFile("f.txt", "x");
    FileHandle h = FileOpenRead("f.txt");
    sim::ClearCalls();
    EXPECT_EQ(FileClose(h), 1u);
    // The handle is dead by now, yet this close and the one below still go to the system, and its
    // 0 comes back.
    EXPECT_EQ(FileClose(h), 0u);
    EXPECT_EQ(FileClose(InvalidFileHandle), 0u);
    EXPECT_EQ(sim::Calls(),
              (Lines{"CloseHandle(h100)", "CloseHandle(h100)", "CloseHandle(invalid)"}));
}

TEST_F(FileAccessTest, EveryByteValueSurvivesAWriteAndARead) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    FileHandle w = FileOpenWrite("all.bin");
    EXPECT_EQ(FileWriteBytes(w, all.data(), 256), 256u);
    // The close has to come before the open for reading, which would be refused while the write
    // handle is open.
    EXPECT_EQ(FileClose(w), 1u);
    char back[300];
    FileHandle r = FileOpenRead("all.bin");
    EXPECT_EQ(FileReadBytes(r, back, sizeof back).value, 256u);
    EXPECT_EQ(std::string(back, 256), all);
    EXPECT_EQ(sim::CallCount("WriteConsoleA"), 0);  // files never touch the console
}
