// Stack frame dump: the lines behind the ShowNamedFrame and ShowFrame entries
// (frame_entries.S), which find the frame on the frame-pointer chain and call WriteFrameDump.
#include "console/console_handles.h"

namespace con32 {
namespace {
// Line indices and bounds of the frame to show. Lines are numbered from 1 at the lowest address
// up to TopIndex; line i is the word at frame base + TopOffset - 4 * (TopIndex - i).
struct FrameLayout {
    uint32_t TopIndex;
    uint32_t ReturnIndex;
    uint32_t SavedBaseIndex;
    uint32_t UpperSavedTop;  // nonzero: saved registers above the saved frame pointer
    uint32_t LowerSavedTop;
    uint32_t LocalTop;
    int32_t TopOffset;
};

// What ShowFrame passes as the name; only its first character is looked at.
constexpr char FrameMarkerChar = 0x01;

// Parameters, return address, saved frame pointer, local words, then saved registers.
FrameLayout GeneralShape(uint32_t parameters, uint32_t locals, uint32_t saved) {
    return FrameLayout{saved + locals + parameters + 2,
                       saved + locals + 2,
                       saved + locals + 1,
                       0,
                       saved,
                       saved + locals,
                       static_cast<int32_t>(4 * (parameters + 1))};
}

// Registers pushed before the frame pointer was saved: they lie above the frame base.
FrameLayout SavedRegistersOnlyShape(uint32_t saved) {
    return FrameLayout{
        saved + 2, saved + 2, 1, saved + 1, 0, 0, static_cast<int32_t>(4 * (saved + 1))};
}

// A stack word, unless reading it would fault.
bool ReadWord(uintptr_t address, uint32_t* word) {
    if (!platform::IsReadable(reinterpret_cast<const void*>(address), 4)) return false;
    *word = *reinterpret_cast<const uint32_t*>(address);
    return true;
}

const char* LineLabel(const FrameLayout& layout, uint32_t index) {
    if (index == layout.ReturnIndex) return " (return address)";
    if (index == layout.SavedBaseIndex) return " (saved ebp) <--- ebp";
    if (index <= layout.UpperSavedTop) return " (saved register)";
    if (index <= layout.LowerSavedTop) return " (saved register)";
    if (index <= layout.LocalTop) return " (local variable)";
    return " (parameter)";
}
}  // namespace

// Called by the entries alone (WRITE_FRAME_DUMP in platform/asm_symbols.h names it for them).
// callerFrameBase: the frame pointer of ShowNamedFrame's caller. callerStackAtCall: that
// caller's stack pointer just before it pushed ShowNamedFrame's arguments.
void WriteFrameDump(uint32_t parameterCount, uint32_t localCount, uint32_t savedCount,
                    const char* frameName, uintptr_t callerFrameBase, uintptr_t callerStackAtCall) {
    char first = frameName ? frameName[0] : 0;
    PutText("Stack Frame ");
    if (first != 0 && first != FrameMarkerChar) {
        PutText("for ");
        PutText(frameName);
    }
    PutNewLine();
    PutNewLine();

    FrameLayout layout;
    if (localCount > 0 || parameterCount > 0 || savedCount == 0)
        layout = GeneralShape(parameterCount, localCount, savedCount);
    else layout = SavedRegistersOnlyShape(savedCount);

    // Through ShowFrame the direct caller is ShowFrame itself: the frame sought is one link up.
    // A link that cannot be read leaves the base unknown, and every word unreadable.
    uintptr_t frameBase = callerFrameBase;
    bool baseKnown = true;
    if (first == FrameMarkerChar) {
        uint32_t link = 0;
        baseKnown = ReadWord(callerFrameBase, &link);
        frameBase = link;
    }

    // Registers pushed before the frame pointer put the base right at the caller's stack pointer
    // (direct call) or 20 bytes above it (through ShowFrame: its three arguments, its return
    // point and its saved frame pointer). Anything else means the counts do not fit the frame.
    if (layout.UpperSavedTop != 0) {
        bool valid =
            baseKnown && (frameBase == callerStackAtCall || frameBase == callerStackAtCall + 20);
        if (!valid) {
            PutText("The stack frame is invalid");
            PutNewLine();
            return;
        }
    }

    // Offsets in 32-bit wrapping arithmetic, like the addresses they lead to.
    uint32_t offset = static_cast<uint32_t>(layout.TopOffset);
    for (uint32_t index = layout.TopIndex; index >= 1; --index, offset -= 4) {
        uint32_t word;
        if (baseKnown && ReadWord(frameBase + offset, &word)) PutHex(word);
        else PutText("????????");
        PutText("  ebp");
        PutSigned(static_cast<int32_t>(offset));
        PutText(LineLabel(layout, index));
        if (index == 1) PutText(" <--- esp\r\n");
        PutNewLine();
    }
}

}  // namespace con32
