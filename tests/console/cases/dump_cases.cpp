// The memory dump and the stack frame dump on the real console, read back from the screen.
#include <cstdio>
#include <string>
#include <vector>

#include "con32.h"
#include "harness.h"
#include "tests/host/frame_procedures.h"

namespace {
// The rows a text fills from the top of a cleared screen (trailing blanks dropped, as
// ScreenRow gives them); the last is the row the cursor ends on.
std::vector<std::string> RowsOf(const std::string& text) {
    // Starting with one empty row makes a text that ends in a line break yield a last empty row,
    // where the cursor then stands: "a\r\n" gives "a" and "".
    std::vector<std::string> rows(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            rows.emplace_back();
            ++i;
        } else {
            rows.back() += text[i];
        }
    }
    // For a blank or empty row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // row is erased.
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

// The text must end with a line break, because the cursor is expected in column 0, and its lines
// must be narrower than the screen, because RowsOf does not wrap.
void CheckScreenShows(const std::string& text) {
    std::vector<std::string> rows = RowsOf(text);
    for (size_t row = 0; row < rows.size(); ++row)
        CHECK_TEXT(harness::ScreenRow(static_cast<int>(row)), rows[row]);
    COORD c = harness::CursorAt();
    CHECK_EQ(c.X, 0);
    CHECK_EQ(static_cast<size_t>(c.Y), rows.size() - 1);
}

// Two pages: the first readable and filled with the low byte of each offset, the second
// without access.
struct NoAccessPage {
    uint8_t* base;
    // If either system call fails, base is left null, so a case has to check base before it uses
    // edge().
    NoAccessPage() {
        base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!base) return;
        // The cast keeps the low byte, so the readable page ends in FD FE FF, the values the dumps
        // at its edge expect.
        for (int i = 0; i < 4096; ++i) base[i] = static_cast<uint8_t>(i);
        DWORD old;
        // VirtualProtect fails without a place for the old protection, so old is passed though
        // nothing reads it.
        if (!VirtualProtect(base + 4096, 4096, PAGE_NOACCESS, &old)) {
            VirtualFree(base, 0, MEM_RELEASE);
            base = nullptr;
        }
    }
    ~NoAccessPage() {
        if (base) VirtualFree(base, 0, MEM_RELEASE);
    }
    // The first byte that cannot be read; edge() - n leaves n readable bytes before it.
    uint8_t* edge() const { return base + 4096; }
};

std::string Header(const void* address) {
    return "\r\nDump of offset " +
           WordHex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address))) +
           "\r\n-------------------------------\r\n";
}
}  // namespace

// Runs the dump with and without a name, and with the arithmetic flags set and then clear, since a
// dump that forced them to one state would still agree with one of the two runs.
CONSOLE_TEST(FrameDumpEntriesKeepEveryRegisterAndFlag) {
    for (const char* name : {static_cast<const char*>(nullptr), "Keep"}) {
        for (uint32_t flags : {ArithmeticFlags, 0u}) {
            harness::ResetScreen();
            uint32_t after[7] = {};
            FrameDumpKeepsRegisters(flags, name, after);
            // The first six entries hold registers and the seventh the flags, which are masked to
            // the arithmetic ones that the case sets.
            for (int i = 0; i < 6; ++i) CHECK_EQ(after[i], KnownRegisters[i]);
            CHECK_EQ(after[6] & ArithmeticFlags, flags);
            CHECK_TEXT(harness::ScreenRow(0), name ? "Stack Frame for Keep" : "Stack Frame");
            CHECK_TEXT(harness::ScreenRow(4), WordHex(flags) + "  ebp+8 (parameter)");
        }
    }
}

CONSOLE_TEST(FrameDumpShowsWordsItCannotReadAsQuestionMarks) {
    harness::ResetScreen();
    NoAccessPage page;
    CHECK(page.base != nullptr);
    if (!page.base) return;
    // The frame base lies 8 bytes below the unreadable page, so the words at ebp and ebp+4 can be
    // read, but nothing from ebp+8 on.
    ShowNamedFrameWithBase(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page.edge() - 8)),
                           "Edge", 1, 1, 0);
    CheckScreenShows(EdgeFrameText);
}

CONSOLE_TEST(MemoryDumpLaysOutBytesWordsAndDwords) {
    const uint8_t bytes[20] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                               0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};
    harness::ResetScreen();
    ShowMemory(bytes, 20, 1);
    CheckScreenShows(Header(bytes) +
                     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n"
                     "10 11 12 13 \r\n");

    // Units are read little-endian: bytes 34 12 show as 1234, and BC 9A 78 56 as 56789ABC. The
    // count is in units, so the first call covers six bytes and shares its last two with the
    // second call.
    const uint8_t words[] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0x78, 0x56};
    harness::ResetScreen();
    ShowMemory(words, 3, 2);
    ShowMemory(words + 4, 1, 4);
    CheckScreenShows(Header(words) + "1234 5678 9ABC \r\n" + Header(words + 4) + "56789ABC  \r\n");
}

CONSOLE_TEST(MemoryDumpOfFortyDwordsRunsOnOneWrappedLine) {
    uint32_t values[40];
    // The values all differ, so a group that is missing or out of place shows up.
    for (uint32_t i = 0; i < 40; ++i) values[i] = 0xA0000000u + 0x01010101u * i;
    harness::ResetScreen();
    ShowMemory(values, 40, 4);
    // 40 groups of ten characters fill rows 3 to 7 of the 80-column screen exactly.
    for (int r = 0; r < 5; ++r) {
        std::string expected;
        for (int i = 0; i < 8; ++i) expected += WordHex(values[r * 8 + i]) + "  ";
        // ScreenRow drops trailing blanks, so the two after the eighth group must go from the
        // expected row as well.
        expected.erase(expected.find_last_not_of(' ') + 1);
        CHECK_TEXT(harness::ScreenRow(3 + r), expected);
    }
    CHECK_TEXT(harness::ScreenRow(8), "");
}

CONSOLE_TEST(MemoryDumpShowsUnitsItCannotReadAsQuestionMarks) {
    harness::ResetScreen();
    NoAccessPage page;
    CHECK(page.base != nullptr);
    if (!page.base) return;
    uint8_t* edge = page.edge();
    ShowMemory(edge - 2, 4, 1);
    ShowMemory(edge - 3, 3, 2);
    ShowMemory(edge - 6, 3, 4);
    CheckScreenShows(Header(edge - 2) + "FE FF ?? ?? \r\n" + Header(edge - 3) +
                     "FEFD ???? ???? \r\n" + Header(edge - 6) +
                     "FDFCFBFA  ????????  ????????  \r\n");
}

CONSOLE_TEST(FrameDumpShowsExactAssemblyFrames) {
    for (const FrameCase& c : FrameCases) {
        harness::ResetScreen();
        FrameProbe probe{};
        probe.name = c.name;
        c.run(&probe);
        // Stack addresses differ between runs, so the distance is checked here, and the expected
        // text is built from what the probe recorded.
        CHECK_EQ(probe.frameBase - probe.stackAtCall, c.baseAboveStack);
        CheckScreenShows(ExpectedFrameText(c, probe));
    }
}
