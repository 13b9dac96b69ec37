// Message boxes: a notice with OK, and a yes/no question whose answer goes back unchanged.
#include "con32.h"
#include "platform/platform.h"

namespace con32 {

namespace {

// Shown in place of an absent caption; an empty caption stays empty.
const char BlankCaption[] = " ";
constexpr uint32_t StyleOk = platform::MbOk;
constexpr uint32_t StyleYesNoQuestion = platform::MbYesNo | platform::MbIconQuestion;

const char* CaptionOrBlank(const char* caption) { return caption ? caption : BlankCaption; }

}  // namespace

extern "C" void DialogNotify(const char* text, const char* caption) {
    platform::MessageBoxA(text, CaptionOrBlank(caption), StyleOk);
}

// 6 for Yes, 7 for No; 0 when no box could be shown.
extern "C" uint32_t DialogAskYesNo(const char* text, const char* caption) {
    return platform::MessageBoxA(text, CaptionOrBlank(caption), StyleYesNoQuestion);
}

}  // namespace con32
