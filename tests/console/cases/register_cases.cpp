// The register dump on the real console, called from assembly (register_callers.S).
#include <cstdio>
#include <string>

#include "con32.h"
#include "harness.h"

extern "C" {
// Written in assembly because C++ cannot fix the register contents around a call. load holds the
// values for the registers; after and espAtCall are filled for the checks.
void CallShowRegisters(const RegisterSnapshot* load, RegisterSnapshot* after, uint32_t* espAtCall);
// dump chooses whether a register dump runs after the addition, and the result has one bit for
// each flag found set.
uint32_t BranchOnFlagsAfterAdd(uint32_t a, uint32_t b, uint32_t dump, uint32_t* sum);
}

namespace {
std::string Hex8(uint32_t v) {
    // Eight digits and the terminator.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}
}  // namespace

CONSOLE_TEST(RegisterDumpShowsItsAssemblyCaller) {
    harness::ResetScreen();
    // The zeros before the flags stand for ESP and EIP, which are known only at run time. 0xAD7
    // sets the six flags shown, bit 1 and IF, and leaves DF clear.
    const RegisterSnapshot load{0xFFEC, 1, 10, 0x12345678, 0, 0xFFFFFFFF, 0x19FF80, 0, 0, 0xAD7};
    RegisterSnapshot after{};
    uint32_t espAtCall = 0;
    CallShowRegisters(&load, &after, &espAtCall);

    CHECK_TEXT(harness::ScreenRow(0), "");
    CHECK_TEXT(harness::ScreenRow(1), "  EAX=0000FFEC  EBX=00000001  ECX=0000000A  EDX=12345678");
    CHECK_TEXT(harness::ScreenRow(2),
               "  ESI=00000000  EDI=FFFFFFFF  EBP=0019FF80  ESP=" + Hex8(espAtCall));
    CHECK_TEXT(harness::ScreenRow(3), "  EIP=" + Hex8(after.eip) + "  EFL=" + Hex8(after.efl) +
                                          "  CF=1  SF=1  ZF=1  OF=1  AF=1  PF=1");
    CHECK_TEXT(harness::ScreenRow(4), "");
    COORD c = harness::CursorAt();
    CHECK_EQ(c.X, 0);
    CHECK_EQ(c.Y, 5);

    CHECK_EQ(after.eax, load.eax);
    CHECK_EQ(after.ebx, load.ebx);
    CHECK_EQ(after.ecx, load.ecx);
    CHECK_EQ(after.edx, load.edx);
    CHECK_EQ(after.esi, load.esi);
    CHECK_EQ(after.edi, load.edi);
    CHECK_EQ(after.ebp, load.ebp);
    CHECK_EQ(after.esp, espAtCall);
    // The flags that user code sets and reads back: arithmetic, bit 1, IF and DF.
    CHECK_EQ(after.efl & 0xED7u, load.efl);
}

CONSOLE_TEST(RegisterDumpKeepsTheCarryOfAnAddition) {
    harness::ResetScreen();
    uint32_t plainSum = 0, dumpedSum = 0;
    // The run without a dump is the reference. 0xFFFFFFFF + 1 wraps to 0, which sets carry and
    // zero, and also parity, as a zero low byte has an even number of set bits.
    const uint32_t plain = BranchOnFlagsAfterAdd(0xFFFFFFFF, 1, 0, &plainSum);
    const uint32_t dumped = BranchOnFlagsAfterAdd(0xFFFFFFFF, 1, 1, &dumpedSum);
    CHECK_EQ(plain, 1u | 2u | 16u);  // carry, zero, parity
    CHECK_EQ(dumped, plain);
    CHECK_EQ(dumpedSum, 0u);
    CHECK_TEXT(harness::ScreenRow(1).substr(0, 14), "  EAX=00000000");
    // EIP and EFL take 14 characters each, so starting at 28 skips these two values.
    CHECK_TEXT(harness::ScreenRow(3).substr(28), "  CF=1  SF=0  ZF=1  OF=0  AF=1  PF=1");
}
