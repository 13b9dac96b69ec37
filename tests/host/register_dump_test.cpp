// The register dump: its exact text, and ShowRegisters called from real assembly callers
// (register_callers.S) with known registers and flags.
#include <cstdio>

#include "fixture.h"

extern "C" {
void CallShowRegisters(const RegisterSnapshot* load, RegisterSnapshot* after, uint32_t* espAtCall);
uint32_t BranchOnFlagsAfterAdd(uint32_t a, uint32_t b, uint32_t dump, uint32_t* sum);
uint32_t ShowRegistersTwice();
}

namespace {

// Bits of the flags word that user code sets and reads back as written: the six arithmetic
// flags, the direction flag, bit 1 (always set) and the interrupt flag (set in user mode).
constexpr uint32_t SettableFlags = 0x8D5 | 0x400 | 0x002 | 0x200;

std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The dump's text for the given values, with the flag digits as given; laid out by hand, a
// line of the source a line of the dump.
// clang-format off
std::string DumpText(const RegisterSnapshot& s, const std::string& flagDigits) {
    return "\r\n"
           "  EAX=" + Hex8(s.eax) + "  EBX=" + Hex8(s.ebx) + "  ECX=" + Hex8(s.ecx) +
           "  EDX=" + Hex8(s.edx) + "\r\n"
           "  ESI=" + Hex8(s.esi) + "  EDI=" + Hex8(s.edi) + "  EBP=" + Hex8(s.ebp) +
           "  ESP=" + Hex8(s.esp) + "\r\n"
           "  EIP=" + Hex8(s.eip) + "  EFL=" + Hex8(s.efl) + flagDigits + "\r\n"
           "\r\n";
}
// clang-format on

}  // namespace

using RegisterDumpTest = SimTest;

TEST_F(RegisterDumpTest, ExampleSnapshotIsWrittenByteForByte) {
    const RegisterSnapshot s{0xFFEC,     1,        10,       0x12345678, 0,
                             0xFFFFFFFF, 0x19FF80, 0x19FF74, 0xC01A2E,   0x292};
    ShowRegisterSnapshot(&s);
    const std::string expected =
        "\r\n"
        "  EAX=0000FFEC  EBX=00000001  ECX=0000000A  EDX=12345678\r\n"
        "  ESI=00000000  EDI=FFFFFFFF  EBP=0019FF80  ESP=0019FF74\r\n"
        "  EIP=00C01A2E  EFL=00000292  CF=0  SF=1  ZF=0  OF=0  AF=1  PF=0\r\n"
        "\r\n";
    EXPECT_EQ(sim::Output(), expected);
    EXPECT_EQ(sim::Output().size(), 186u);
    // Labels, numbers and line breaks each go out as a write of their own; a flag is one text.
    // Laid out by hand, a line of the source a line of the dump.
    // clang-format off
    EXPECT_EQ(sim::Writes(),
              (Lines{"\r\n",
                     "  EAX=", "0000FFEC", "  EBX=", "00000001", "  ECX=", "0000000A",
                     "  EDX=", "12345678", "\r\n",
                     "  ESI=", "00000000", "  EDI=", "FFFFFFFF", "  EBP=", "0019FF80",
                     "  ESP=", "0019FF74", "\r\n",
                     "  EIP=", "00C01A2E", "  EFL=", "00000292",
                     "  CF=0", "  SF=1", "  ZF=0", "  OF=0", "  AF=1", "  PF=0", "\r\n",
                     "\r\n"}));
    // clang-format on
    EXPECT_EQ(sim::ScreenText(),
              "\n"
              "  EAX=0000FFEC  EBX=00000001  ECX=0000000A  EDX=12345678\n"
              "  ESI=00000000  EDI=FFFFFFFF  EBP=0019FF80  ESP=0019FF74\n"
              "  EIP=00C01A2E  EFL=00000292  CF=0  SF=1  ZF=0  OF=0  AF=1  PF=0");
    EXPECT_EQ(sim::Cursor().x, 0);
    EXPECT_EQ(sim::Cursor().y, 5);
}

TEST_F(RegisterDumpTest, EachFlagDigitReadsItsOwnBit) {
    struct Case {
        uint32_t efl;
        const char* digits;
    };
    const Case cases[] = {
        {0x001, "  CF=1  SF=0  ZF=0  OF=0  AF=0  PF=0"},
        {0x080, "  CF=0  SF=1  ZF=0  OF=0  AF=0  PF=0"},
        {0x040, "  CF=0  SF=0  ZF=1  OF=0  AF=0  PF=0"},
        {0x800, "  CF=0  SF=0  ZF=0  OF=1  AF=0  PF=0"},
        {0x010, "  CF=0  SF=0  ZF=0  OF=0  AF=1  PF=0"},
        {0x004, "  CF=0  SF=0  ZF=0  OF=0  AF=0  PF=1"},
        {0xFFFFF72A, "  CF=0  SF=0  ZF=0  OF=0  AF=0  PF=0"},  // every other bit set
        {0xAD7, "  CF=1  SF=1  ZF=1  OF=1  AF=1  PF=1"},
        {0x202, "  CF=0  SF=0  ZF=0  OF=0  AF=0  PF=0"},
        {0x246, "  CF=0  SF=0  ZF=1  OF=0  AF=0  PF=1"},
    };
    for (const Case& c : cases) {
        StartFreshProcess();
        RegisterSnapshot s{};
        s.efl = c.efl;
        ShowRegisterSnapshot(&s);
        EXPECT_EQ(sim::Output(), DumpText(s, c.digits)) << "flags " << Hex8(c.efl);
    }
}

TEST_F(RegisterDumpTest, NoSnapshotWritesNothing) {
    ShowRegisterSnapshot(nullptr);
    EXPECT_EQ(sim::Output(), "");
}

// An assembly caller loads every register and the flags word, calls ShowRegisters and records
// what it finds afterwards: the dump shows the caller's values at the call, ESP as it stood
// before the call and the return point, and leaves all of them as they were.
TEST_F(RegisterDumpTest, ShowRegistersShowsItsCallerAndChangesNothing) {
    struct Case {
        RegisterSnapshot load;
        const char* digits;
    };
    const Case cases[] = {
        {{0xFFEC, 1, 10, 0x12345678, 0, 0xFFFFFFFF, 0x19FF80, 0, 0, 0xAD7},
         "  CF=1  SF=1  ZF=1  OF=1  AF=1  PF=1"},
        {{0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777, 0, 0,
          0x202},
         "  CF=0  SF=0  ZF=0  OF=0  AF=0  PF=0"},
        {{0xA0A0A0A0, 0xB1B1B1B1, 0xC2C2C2C2, 0xD3D3D3D3, 0xE4E4E4E4, 0xF5F5F5F5, 0x06060606, 0, 0,
          0x246},
         "  CF=0  SF=0  ZF=1  OF=0  AF=0  PF=1"},
        // The direction flag set: the dump clears it for its own work and puts it back.
        {{0x80000000, 0x7FFFFFFF, 0xFFFF0000, 0x0000FFFF, 0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0, 0,
          0x6D7},
         "  CF=1  SF=1  ZF=1  OF=0  AF=1  PF=1"},
    };
    for (const Case& c : cases) {
        StartFreshProcess();
        RegisterSnapshot after{};
        uint32_t espAtCall = 0;
        CallShowRegisters(&c.load, &after, &espAtCall);
        SCOPED_TRACE("flags " + Hex8(c.load.efl));

        EXPECT_EQ(after.eax, c.load.eax);
        EXPECT_EQ(after.ebx, c.load.ebx);
        EXPECT_EQ(after.ecx, c.load.ecx);
        EXPECT_EQ(after.edx, c.load.edx);
        EXPECT_EQ(after.esi, c.load.esi);
        EXPECT_EQ(after.edi, c.load.edi);
        EXPECT_EQ(after.ebp, c.load.ebp);
        EXPECT_EQ(after.esp, espAtCall);
        EXPECT_EQ(after.efl & SettableFlags, c.load.efl);

        // The shown EFL is the whole word at the call, the same word the caller has after it.
        RegisterSnapshot shown = c.load;
        shown.esp = espAtCall;
        shown.eip = after.eip;
        shown.efl = after.efl;
        EXPECT_EQ(sim::Output(), DumpText(shown, c.digits));
    }
}

TEST_F(RegisterDumpTest, BranchesAfterTheDumpFollowTheAddition) {
    enum { Carry = 1, Zero = 2, Sign = 4, Overflow = 8, Parity = 16 };
    struct Case {
        uint32_t a, b, branches;
        const char* digits;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 1, Carry | Zero | Parity, "  CF=1  SF=0  ZF=1  OF=0  AF=1  PF=1"},
        {0xFFFFFFF0, 0x20, Carry, "  CF=1  SF=0  ZF=0  OF=0  AF=0  PF=0"},
        {0x7FFFFFFF, 1, Sign | Overflow | Parity, "  CF=0  SF=1  ZF=0  OF=1  AF=1  PF=1"},
        {0x80000000, 0x80000000, Carry | Zero | Overflow | Parity,
         "  CF=1  SF=0  ZF=1  OF=1  AF=0  PF=1"},
        {2, 5, 0, "  CF=0  SF=0  ZF=0  OF=0  AF=0  PF=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex8(c.a) + " + " + Hex8(c.b));
        StartFreshProcess();
        uint32_t plainSum = 0, dumpedSum = 0;
        uint32_t plain = BranchOnFlagsAfterAdd(c.a, c.b, 0, &plainSum);
        EXPECT_EQ(sim::Output(), "");
        uint32_t dumped = BranchOnFlagsAfterAdd(c.a, c.b, 1, &dumpedSum);
        EXPECT_EQ(plain, c.branches);
        EXPECT_EQ(dumped, plain);
        EXPECT_EQ(dumpedSum, c.a + c.b);
        EXPECT_EQ(plainSum, c.a + c.b);
        // The dump shows the sum in EAX and the addition's flags.
        const std::string out = sim::Output();
        EXPECT_NE(out.find("  EAX=" + Hex8(c.a + c.b)), std::string::npos) << out;
        EXPECT_NE(out.find(c.digits), std::string::npos) << out;
    }
}

TEST_F(RegisterDumpTest, TwoDumpsInARowDifferOnlyInTheReturnPoint) {
    const uint32_t distance = ShowRegistersTwice();
    const std::string out = sim::Output();
    ASSERT_EQ(out.size(), 2 * 186u);
    std::string first = out.substr(0, 186), second = out.substr(186);
    const size_t eip = first.find("  EIP=") + 6;
    ASSERT_EQ(second.find("  EIP=") + 6, eip);
    const uint32_t firstEip = std::stoul(first.substr(eip, 8), nullptr, 16);
    const uint32_t secondEip = std::stoul(second.substr(eip, 8), nullptr, 16);
    EXPECT_EQ(secondEip - firstEip, distance);
    EXPECT_EQ(distance, 5u);  // the length of the second call: the points really differ
    first.replace(eip, 8, "????????");
    second.replace(eip, 8, "????????");
    EXPECT_EQ(first, second);
}
