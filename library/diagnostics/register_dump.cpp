// The register dump's text: a snapshot as three lines of labels and values between a leading
// and a trailing line break. ShowRegisters (show_registers.S) takes the snapshot and calls this.
#include "con32.h"

namespace con32 {

namespace {
struct FlagDigit {
    char name;    // the letter before "F=" in the label
    uint8_t bit;  // bit of the flags word
};
// In the order of output, which is not the order of the bits.
const FlagDigit FlagDigits[] = {{'C', 0}, {'S', 7}, {'Z', 6}, {'O', 11}, {'A', 4}, {'P', 2}};

void PutValue(const char* label, uint32_t value) {
    PutText(label);
    PutHex(value);
}
}  // namespace

extern "C" void ShowRegisterSnapshot(const RegisterSnapshot* snapshot) {
    if (snapshot == nullptr) return;
    const RegisterSnapshot& s = *snapshot;
    PutNewLine();
    PutValue("  EAX=", s.eax);
    PutValue("  EBX=", s.ebx);
    PutValue("  ECX=", s.ecx);
    PutValue("  EDX=", s.edx);
    PutNewLine();
    PutValue("  ESI=", s.esi);
    PutValue("  EDI=", s.edi);
    PutValue("  EBP=", s.ebp);
    PutValue("  ESP=", s.esp);
    PutNewLine();
    PutValue("  EIP=", s.eip);
    PutValue("  EFL=", s.efl);
    for (const FlagDigit& flag : FlagDigits) {
        // Label and digit go out as one text.
        char text[] = {' ', ' ', flag.name, 'F', '=', (s.efl >> flag.bit) & 1 ? '1' : '0', 0};
        PutText(text);
    }
    PutNewLine();
    PutNewLine();
}

}  // namespace con32
