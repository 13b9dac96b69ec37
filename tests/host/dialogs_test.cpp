// Message boxes against the simulated system: the arguments of the one call, and the answer.
#include <string>

#include "fixture.h"

namespace {

// One box to show: ask chooses between the question and the notice, and call is the exact log line
// expected.
struct BoxCase {
    bool ask;
    const char* text;
    const char* caption;
    const char* call;
};

// A null caption is replaced by one blank, while an empty one is passed on as it is. The
// question's style 0x24 is the question icon (0x20) with Yes and No buttons (0x4). The log writes
// control characters as escapes, a tab as \x09.
const BoxCase Boxes[] = {
    {false, "Saved.", nullptr, "MessageBoxA(\"Saved.\",\" \",0x0)"},
    {false, "Saved.", "", "MessageBoxA(\"Saved.\",\"\",0x0)"},
    {false, "Saved.", "Files", "MessageBoxA(\"Saved.\",\"Files\",0x0)"},
    {true, "Again?", nullptr, "MessageBoxA(\"Again?\",\" \",0x24)"},
    {true, "Again?", "", "MessageBoxA(\"Again?\",\"\",0x24)"},
    {true, "", "  ", "MessageBoxA(\"\",\"  \",0x24)"},
    {true, "line 1\r\nline 2\ttab", "Quiz",
     "MessageBoxA(\"line 1\\r\\nline 2\\x09tab\",\"Quiz\",0x24)"},
};

}  // namespace

using DialogsTest = SimTest;

TEST_F(DialogsTest, OneBoxWithTheTextTheCaptionOrABlankAndTheStyle) {
    for (const BoxCase& c : Boxes) {
        StartFreshProcess();
        if (c.ask) DialogAskYesNo(c.text, c.caption);
        else DialogNotify(c.text, c.caption);
        // The whole log is compared, so a second box or a console call would fail here too.
        EXPECT_EQ(sim::Calls(), Lines{c.call});
    }
}

TEST_F(DialogsTest, TheTextReachesTheBoxWhole) {
    std::string longText(2000, 'x');
    longText += "\nend";
    DialogNotify(longText.c_str(), nullptr);
    EXPECT_EQ(sim::Calls(),
              Lines{"MessageBoxA(\"" + std::string(2000, 'x') + "\\nend\",\" \",0x0)"});
}

TEST_F(DialogsTest, TheAnswerPassesThroughUnchanged) {
    // The answers are used up in order, one for each box. Yes is 6 and No is 7, so a caller must
    // compare with 6: a test for nonzero would take No for Yes.
    sim::AnswerMessageBoxes({6, 7, 0, 2, 0xFFFFFFFF});
    EXPECT_EQ(DialogAskYesNo("q", nullptr), 6u);
    EXPECT_EQ(DialogAskYesNo("q", "c"), 7u);
    EXPECT_EQ(DialogAskYesNo("q", ""), 0u);  // a box that could not be shown
    EXPECT_EQ(DialogAskYesNo("q", nullptr), 2u);
    EXPECT_EQ(DialogAskYesNo("q", nullptr), 0xFFFFFFFFu);
}

TEST_F(DialogsTest, NotifyIgnoresTheAnswerAndTouchesNoConsole) {
    // The notice uses up the 1, which leaves the 6 for the question.
    sim::AnswerMessageBoxes({1, 6});
    DialogNotify("done", nullptr);
    EXPECT_EQ(DialogAskYesNo("next?", nullptr), 6u) << "the notice took one answer only";
    EXPECT_EQ(sim::Calls().size(), 2u);
}
