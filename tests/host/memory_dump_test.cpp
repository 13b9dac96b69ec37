// Memory dump: header, the three unit layouts byte for byte, and memory that cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "guard_page.h"

namespace {
using MemoryDumpTest = SimTest;

// Compares the whole output of ShowMemory with text built here: Header gives the two heading
// lines, Hex8 the eight-digit numbers and Repeat the runs of unreadable units. The cases vary the
// address, count and unit size, first over ordinary arrays and then across the edge of a guard
// page. Each case starts a fresh process so that its output stands alone.
std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The heading shows the low 32 bits of the address, so on a 64-bit host 0x7FFC12345678 appears as
// 12345678.
std::string Header(const void* address) {
    return "\r\nDump of offset " +
           Hex8(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address))) +
           "\r\n-------------------------------\r\n";
}

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

const uint8_t Ascending[20] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                               0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};
// Each byte is followed by a space, the last one too, so a full line ends with a space before its
// CR LF.
const std::string FirstSixteen = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n";
}  // namespace

TEST_F(MemoryDumpTest, HeaderGivesTheAddressAndACountOfZeroShowsNoUnit) {
    for (uint32_t size : {1u, 2u, 4u}) {
        StartFreshProcess();
        // With a count of 0 the address is printed but must not be read: 0x1234 need not be memory
        // at all. The final line break is still written.
        ShowMemory(reinterpret_cast<const void*>(0x1234), 0, size);
        EXPECT_EQ(sim::Output(),
                  "\r\nDump of offset 00001234\r\n-------------------------------\r\n\r\n")
            << "unit size " << size;
    }
}

TEST_F(MemoryDumpTest, UnitsAreLaidOutByTheirSize) {
    const uint8_t words[] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    const uint8_t dwords[] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89};
    const uint8_t oneByte[] = {0xAB};
    std::vector<uint32_t> forty(40);
    // Gives each unit its own value, from A0000000 through A1010101 to C7272727, so a skipped or
    // repeated unit changes the text.
    for (uint32_t i = 0; i < 40; ++i) forty[i] = 0x01010101u * i + 0xA0000000u;
    std::string fortyText;
    for (uint32_t v : forty) fortyText += Hex8(v) + "  ";

    struct Case {
        const char* what;
        const void* first;
        uint32_t count, size;
        std::string body;
    };
    // Only byte units break after sixteen; the 40 dwords stay on one line. The closing line break
    // is written regardless, which leaves an empty line after exactly 16 bytes. The unaligned unit
    // takes the bytes 56 34 12 EF and shows them as EF123456.
    const Case cases[] = {
        {"20 bytes", Ascending, 20, 1, FirstSixteen + "10 11 12 13 \r\n"},
        {"exactly 16 bytes end with an empty line", Ascending, 16, 1, FirstSixteen + "\r\n"},
        {"one byte", oneByte, 1, 1, "AB \r\n"},
        {"16-bit units, higher byte first", words, 3, 2, "1234 5678 9ABC \r\n"},
        {"32-bit units, little-endian", dwords, 2, 4, "12345678  89ABCDEF  \r\n"},
        {"unaligned 32-bit unit", dwords + 1, 1, 4, "EF123456  \r\n"},
        {"unit size 3 means bytes", Ascending, 17, 3, FirstSixteen + "10 \r\n"},
        {"unit size 0 means bytes", Ascending, 17, 0, FirstSixteen + "10 \r\n"},
        {"unit size 8 means bytes", Ascending, 17, 8, FirstSixteen + "10 \r\n"},
        {"40 dwords on one line", forty.data(), 40, 4, fortyText + "\r\n"},
    };
    for (const Case& c : cases) {
        StartFreshProcess();
        ShowMemory(c.first, c.count, c.size);
        EXPECT_EQ(sim::Output(), Header(c.first) + c.body) << c.what;
    }
}

TEST_F(MemoryDumpTest, UnitsThatCannotBeReadShowAsQuestionMarksOfTheirWidth) {
    GuardPage page;
    ASSERT_TRUE(page.ok());
    uint8_t* edge = page.boundary();  // the readable bytes before it hold ... FC FD FE FF
    struct Case {
        const char* what;
        const uint8_t* first;
        uint32_t count, size;
        std::string body;
    };
    const Case cases[] = {
        {"bytes", edge - 2, 4, 1, "FE FF ?? ?? \r\n"},
        {"bytes keep counting to the line break", edge - 1, 17, 1,
         "FF " + Repeat("?? ", 15) + "\r\n?? \r\n"},
        {"16-bit units, one across the edge", edge - 3, 3, 2, "FEFD ???? ???? \r\n"},
        {"32-bit units, one across the edge", edge - 6, 3, 4, "FDFCFBFA  ????????  ????????  \r\n"},
        {"a run that starts unreadable", edge, 2, 4, "????????  ????????  \r\n"},
    };
    for (const Case& c : cases) {
        StartFreshProcess();
        ShowMemory(c.first, c.count, c.size);
        EXPECT_EQ(sim::Output(), Header(c.first) + c.body) << c.what;
    }
}
