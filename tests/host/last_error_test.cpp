// The last-error report against the simulated system.
#include "fixture.h"

namespace {

// Checks the report ShowLastError writes: the code as an unsigned decimal number, then the
// system's text for it. The tests set the simulator's last error, or cause one with a failed open,
// call ShowLastError and compare the output with the logged system calls. A text obtained from the
// system has to be released once, and a look-up that gives none must release nothing.
struct ReportCase {
    uint32_t code;
    const char* output;
    int releases;  // LocalFree calls
};

const ReportCase Reports[] = {
    {2, "Error 2: The system cannot find the file specified.\r\n", 1},
    {0, "Error 0: The operation completed successfully.\r\n", 1},
    {32,
     "Error 32: The process cannot access the file because it is being used by another "
     "process.\r\n",
     1},
    // A text with inserts comes as it stands, placeholders and all.
    {317, "Error 317: Message 0x%1 not found in file %2.\r\n", 1},
    // No text for the code: the line ends and nothing is released.
    {0xFFFFFFFF, "Error 4294967295: \r\n", 0},
    {0x80000000, "Error 2147483648: \r\n", 0},
};

}  // namespace

using LastErrorTest = SimTest;

TEST_F(LastErrorTest, ReportsTheCodeUnsignedAndTheSystemsText) {
    for (const ReportCase& c : Reports) {
        // A new process for each row keeps the output and the calls of the row before out of the
        // comparisons, which expect exactly one look-up.
        StartFreshProcess();
        sim::SetLastError(c.code);
        ShowLastError();
        EXPECT_EQ(sim::Output(), c.output);
        // The longest text, with the code 4294967295, takes 33 characters and the terminator, so
        // 40 bytes hold it.
        char format[40];
        std::snprintf(format, sizeof format, "FormatMessageA(0x1300,%u)", c.code);
        EXPECT_EQ(sim::CallsNamed({"FormatMessageA"}), Lines{format});
        EXPECT_EQ(sim::CallCount("LocalFree"), c.releases) << c.code;
        EXPECT_EQ(sim::OutstandingMessageTexts(), 0) << c.code;
    }
}

TEST_F(LastErrorTest, WritesTheTextAsItIsWithNoLineBreakAdded) {
    sim::SetMessageText(5000, "two\r\nlines, no break at the end");
    sim::SetLastError(5000);
    ShowLastError();
    // Four separate writes, and the text goes out in one piece with its inner line break
    // untouched.
    EXPECT_EQ(sim::Writes(), (Lines{"Error ", "5000", ": ", "two\r\nlines, no break at the end"}));
    EXPECT_EQ(sim::CallsNamed({"LocalFree"}), Lines{"LocalFree(text)"});
}

TEST_F(LastErrorTest, TheCodeIsTakenBeforeTheFirstWriteCanChangeIt) {
    // With standard output in a file, obtaining the handles fails a console call and so
    // changes the last error.
    sim::SetStdout(sim::Stream::File);
    // Set after the redirection and just before the report, so the handles are first obtained
    // inside ShowLastError, where the failing console call could replace the 2.
    sim::SetLastError(2);
    ShowLastError();
    EXPECT_EQ(sim::Calls().front(), "GetLastError()");
    EXPECT_EQ(sim::CallCount("GetLastError"), 1);
    EXPECT_EQ(sim::StdoutBytes(), "Error 2: The system cannot find the file specified.\r\n");
}

TEST_F(LastErrorTest, ReportsOfAFailedOpenOneAfterAnother) {
    EXPECT_EQ(FileOpenRead("missing.txt"), InvalidFileHandle);
    ShowLastError();
    sim::SetLastError(0xFFFFFFFF);
    ShowLastError();
    sim::SetLastError(317);
    ShowLastError();
    // The screen text shows no trailing blanks, so the space after the second colon is missing
    // here although it was written.
    EXPECT_EQ(sim::ScreenText(),
              "Error 2: The system cannot find the file specified.\n"
              "Error 4294967295:\n"
              "Error 317: Message 0x%1 not found in file %2.");
    // Three reports, each ending its line, put the cursor at the start of row 3; the code without
    // a text has to break the line as well.
    EXPECT_EQ(sim::Cursor().y, 3);
    EXPECT_EQ(sim::Cursor().x, 0);
    EXPECT_EQ(sim::OutstandingMessageTexts(), 0);
}

TEST_F(LastErrorTest, AFailedLookUpReleasesNothing) {
    sim::SetLastError(5);
    // A failed look-up must look like a code without a text: number, colon and line end, with no
    // buffer to free.
    sim::FailOnce("FormatMessageA", platform::ErrorMrMidNotFound);
    ShowLastError();
    EXPECT_EQ(sim::Output(), "Error 5: \r\n");
    EXPECT_EQ(sim::CallCount("LocalFree"), 0);
}
