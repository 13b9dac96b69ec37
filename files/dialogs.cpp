// Message boxes: a notice with OK, and a yes/no question whose answer goes back unchanged.
#include "con32.h"
#include "platform/platform.h"

namespace {

// Shown in place of an absent caption; an empty caption stays empty.
const char BlankCaption[] = " ";
constexpr uint32_t StyleOk = 0;
constexpr uint32_t StyleYesNoQuestion = 0x24;  // Yes and No buttons, question-mark icon

const char* CaptionOrBlank(const char* caption) { return caption ? caption : BlankCaption; }

}  // namespace

extern "C" void DialogNotify(const char* text, const char* caption) {
    platform::MessageBoxA(text, CaptionOrBlank(caption), StyleOk);
}

// 6 for Yes, 7 for No; 0 when no box could be shown.
extern "C" uint32_t DialogAskYesNo(const char* text, const char* caption) {
    return platform::MessageBoxA(text, CaptionOrBlank(caption), StyleYesNoQuestion);
}
