// The procedures of frame_procedures.S and the output each must produce, shared by the host
// tests and the real-console cases.
#ifndef CON32_TEST_FRAME_PROCEDURES_H
#define CON32_TEST_FRAME_PROCEDURES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

extern "C" {
// Filled in by a driver and the procedure it calls.
struct FrameProbe {
    uint32_t frameBase;    // the shown procedure's frame pointer
    uint32_t stackAtCall;  // its stack pointer just before it pushed the arguments of its call
    uint32_t callerFrame;  // the driver's frame pointer, as the driver stored it
    uint32_t returnPoint;  // where the driver's call returned to, as the driver computed it
    const char* name;      // what the procedure passes to ShowNamedFrame (set by the test)
};

void RunAddPair(FrameProbe* probe);
void RunSavedPair(FrameProbe* probe);
void RunBare(FrameProbe* probe);
void RunOneParameter(FrameProbe* probe);
void RunTwoLocals(FrameProbe* probe);
void RunLocalAndThreeSaved(FrameProbe* probe);
void RunOneSaved(FrameProbe* probe);
void RunOneSavedNamed(FrameProbe* probe);
void RunOneSavedTwentyAbove(FrameProbe* probe);
void RunOneWordTooMany(FrameProbe* probe);
void RunOneWordTooManyNamed(FrameProbe* probe);
void RunMarkerName(FrameProbe* probe);

// eax, ecx, edx, ebx, esi, edi and the flags after a dump call made with KnownRegisters and flags.
void FrameDumpKeepsRegisters(uint32_t flags, const char* name, uint32_t after[7]);
// Calls ShowNamedFrame with the frame pointer set to frameBase, as if a procedure whose frame
// base that is had called it.
void ShowNamedFrameWithBase(uint32_t frameBase, const char* name, uint32_t parameterCount,
                            uint32_t localCount, uint32_t savedCount);
}

// What FrameDumpKeepsRegisters puts into eax, ecx, edx, ebx, esi and edi before its dump call,
// and the flags it is given to put into the flags register besides 0: all the arithmetic ones
// (OF, SF, ZF, AF, PF, CF).
inline const uint32_t KnownRegisters[6] = {0xEAEA0001, 0xECEC0002, 0xEDED0003,
                                           0xEBEB0004, 0xE5E50005, 0xEDE00006};
constexpr uint32_t ArithmeticFlags = 0x8D5;

// ShowNamedFrameWithBase(edge - 8, "Edge", 1, 1, 0), where edge is the end of a readable page
// that holds the low byte of each offset and the next page cannot be read: the parameter lies
// beyond the edge, the words below it read FFFEFDFC down.
inline const char EdgeFrameText[] =
    "Stack Frame for Edge\r\n\r\n"
    "????????  ebp+8 (parameter)\r\n"
    "FFFEFDFC  ebp+4 (return address)\r\n"
    "FBFAF9F8  ebp+0 (saved ebp) <--- ebp\r\n"
    "F7F6F5F4  ebp-4 (local variable) <--- esp\r\n\r\n";

struct FrameCase {
    const char* title;
    void (*run)(FrameProbe*);
    const char* name;         // for the procedures that call ShowNamedFrame
    uint32_t baseAboveStack;  // frameBase - stackAtCall, as the procedure builds its frame
    // The whole output; {ret} stands for the return point and {ebp} for the driver's frame
    // pointer, each as eight hex digits.
    const char* expected;
};

inline const FrameCase FrameCases[] = {
    {"general shape (2, 1, 2) with a name", RunAddPair, "AddPair", 12,
     "Stack Frame for AddPair\r\n\r\n"
     "AAAA0002  ebp+12 (parameter)\r\n"
     "AAAA0001  ebp+8 (parameter)\r\n"
     "{ret}  ebp+4 (return address)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp\r\n"
     "11110001  ebp-4 (local variable)\r\n"
     "BBBB0001  ebp-8 (saved register)\r\n"
     "55550002  ebp-12 (saved register) <--- esp\r\n\r\n"},
    {"saved-registers-only (0, 0, 2) through ShowFrame", RunSavedPair, nullptr, 0,
     "Stack Frame \r\n\r\n"
     "{ret}  ebp+12 (return address)\r\n"
     "BBBB0001  ebp+8 (saved register)\r\n"
     "55550002  ebp+4 (saved register)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp <--- esp\r\n\r\n"},
    {"all counts 0 through ShowFrame", RunBare, nullptr, 0,
     "Stack Frame \r\n\r\n"
     "{ret}  ebp+4 (return address)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp <--- esp\r\n\r\n"},
    {"(1, 0, 0) with an empty name", RunOneParameter, "", 0,
     "Stack Frame \r\n\r\n"
     "AAAA0001  ebp+8 (parameter)\r\n"
     "{ret}  ebp+4 (return address)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp <--- esp\r\n\r\n"},
    {"(0, 2, 0) through ShowFrame", RunTwoLocals, nullptr, 8,
     "Stack Frame \r\n\r\n"
     "{ret}  ebp+4 (return address)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp\r\n"
     "11110001  ebp-4 (local variable)\r\n"
     "11110002  ebp-8 (local variable) <--- esp\r\n\r\n"},
    {"(0, 1, 3) with a name", RunLocalAndThreeSaved, "LocalAndThreeSaved", 16,
     "Stack Frame for LocalAndThreeSaved\r\n\r\n"
     "{ret}  ebp+4 (return address)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp\r\n"
     "11110001  ebp-4 (local variable)\r\n"
     "BBBB0001  ebp-8 (saved register)\r\n"
     "55550002  ebp-12 (saved register)\r\n"
     "DDDD0003  ebp-16 (saved register) <--- esp\r\n\r\n"},
    {"(0, 0, 1) through ShowFrame", RunOneSaved, nullptr, 0,
     "Stack Frame \r\n\r\n"
     "{ret}  ebp+8 (return address)\r\n"
     "BBBB0001  ebp+4 (saved register)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp <--- esp\r\n\r\n"},
    {"(0, 0, 1) called directly", RunOneSavedNamed, "OneSaved", 0,
     "Stack Frame for OneSaved\r\n\r\n"
     "{ret}  ebp+8 (return address)\r\n"
     "BBBB0001  ebp+4 (saved register)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp <--- esp\r\n\r\n"},
    {"(0, 0, 1) called directly 20 bytes below the frame base", RunOneSavedTwentyAbove,
     "TwentyAbove", 20,
     "Stack Frame for TwentyAbove\r\n\r\n"
     "{ret}  ebp+8 (return address)\r\n"
     "BBBB0001  ebp+4 (saved register)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp <--- esp\r\n\r\n"},
    {"(0, 0, 2) one word too many, through ShowFrame", RunOneWordTooMany, nullptr, 4,
     "Stack Frame \r\n\r\n"
     "The stack frame is invalid\r\n"},
    {"(0, 0, 2) one word too many, called directly", RunOneWordTooManyNamed, "TooMany", 4,
     "Stack Frame for TooMany\r\n\r\n"
     "The stack frame is invalid\r\n"},
    {"marker as the name of a direct call shows the caller's caller", RunMarkerName, "\001ignored",
     4,
     "Stack Frame \r\n\r\n"
     "AAAA0001  ebp+8 (parameter)\r\n"
     "{ret}  ebp+4 (return address)\r\n"
     "{ebp}  ebp+0 (saved ebp) <--- ebp\r\n"
     "11110001  ebp-4 (local variable) <--- esp\r\n\r\n"},
};

inline std::string WordHex(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The case's expected output with the probe's return point and frame pointer filled in.
inline std::string ExpectedFrameText(const FrameCase& c, const FrameProbe& probe) {
    std::string text = c.expected;
    for (const auto& [mark, value] : {std::pair<std::string, uint32_t>{"{ret}", probe.returnPoint},
                                      {"{ebp}", probe.callerFrame}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), WordHex(value));
    }
    return text;
}

#endif
