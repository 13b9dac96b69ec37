// Stack frame dump: procedures with exact frames (frame_procedures.S) and every word they show.
#include "fixture.h"
#include "frame_procedures.h"
#include "guard_page.h"

namespace {
using FrameDumpTest = SimTest;
}  // namespace

// Compares the text the dump prints with stack frames of known contents. Some frames are built by
// assembly procedures, which report their addresses through a FrameProbe; for others
// ShowNamedFrameWithBase points the dump at a page of known bytes followed by one that cannot be
// read. A probe's name must be set before the run, and its addresses can complete the expected
// text only afterwards.
TEST_F(FrameDumpTest, ProceduresWithExactFramesShowEveryWordWithItsOffsetAndLabel) {
    for (const FrameCase& c : FrameCases) {
        SCOPED_TRACE(c.title);
        StartFreshProcess();
        FrameProbe probe{};
        probe.name = c.name;
        c.run(&probe);
        // The procedure built the frame the case describes.
        ASSERT_EQ(probe.frameBase - probe.stackAtCall, c.baseAboveStack);
        ASSERT_NE(probe.returnPoint, 0u);
        ASSERT_NE(probe.callerFrame, 0u);
        EXPECT_EQ(sim::Output(), ExpectedFrameText(c, probe));
    }
}

TEST_F(FrameDumpTest, EntriesLeaveEveryRegisterAndFlagAsTheyWere) {
    for (const char* name : {static_cast<const char*>(nullptr), "Keep"}) {
        for (uint32_t flags : {ArithmeticFlags, 0u}) {
            SCOPED_TRACE(std::string(name ? "ShowNamedFrame" : "ShowFrame") + " flags " +
                         WordHex(flags));
            StartFreshProcess();
            uint32_t after[7] = {};
            FrameDumpKeepsRegisters(flags, name, after);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], KnownRegisters[i]) << "register " << i;
            // Other flags are masked out. Running once with all the arithmetic flags set and once
            // with all clear catches a flag forced either way.
            EXPECT_EQ(after[6] & ArithmeticFlags, flags);
            // The procedure's first parameter, the flags, is the word at +8.
            std::string output = sim::Output();
            EXPECT_EQ(
                output.rfind(name ? "Stack Frame for Keep\r\n\r\n" : "Stack Frame \r\n\r\n", 0),
                0u);
            EXPECT_NE(output.find("\r\n" + WordHex(flags) + "  ebp+8 (parameter)\r\n"),
                      std::string::npos);
        }
    }
}

TEST_F(FrameDumpTest, WordsThatCannotBeReadShowAsQuestionMarks) {
    GuardPage page;
    ASSERT_TRUE(page.ok());
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page.boundary() - 8));
    ShowNamedFrameWithBase(base, "Edge", 1, 1, 0);
    EXPECT_EQ(sim::Output(), EdgeFrameText);
}

TEST_F(FrameDumpTest, AMarkerLinkThatCannotBeReadLeavesEveryWordUnknown) {
    GuardPage page;
    ASSERT_TRUE(page.ok());
    uint32_t unreadable = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page.boundary()));
    // The marker name makes the dump follow the saved ebp stored at this address to the frame it
    // shows. That read fails, so even the local word is unknown, although the bytes just below the
    // boundary are readable.
    ShowNamedFrameWithBase(unreadable, "\x01", 0, 1, 0);
    EXPECT_EQ(sim::Output(),
              "Stack Frame \r\n\r\n"
              "????????  ebp+4 (return address)\r\n"
              "????????  ebp+0 (saved ebp) <--- ebp\r\n"
              "????????  ebp-4 (local variable) <--- esp\r\n\r\n");
    StartFreshProcess();
    // With saved registers alone the frame is checked before its words are shown, so the failed
    // link gives the invalid message here, not question marks.
    ShowNamedFrameWithBase(unreadable, "\x01", 0, 0, 2);
    EXPECT_EQ(sim::Output(), "Stack Frame \r\n\r\nThe stack frame is invalid\r\n");
}

TEST_F(FrameDumpTest, GeneralShapeTakesTheCountsAsGivenWithoutATest) {
    // Counts that do not fit the frame still give one line for each word they describe, and the
    // saved registers lie below the frame base whenever there is a parameter or a local word.
    GuardPage page;
    ASSERT_TRUE(page.ok());
    // Four words can be read from the base up, so the parameter at +12 ends exactly at the
    // boundary and reads FFFEFDFC.
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page.boundary() - 16));
    ShowNamedFrameWithBase(base, "", 2, 0, 1);
    EXPECT_EQ(sim::Output(),
              "Stack Frame \r\n\r\n"
              "FFFEFDFC  ebp+12 (parameter)\r\n"
              "FBFAF9F8  ebp+8 (parameter)\r\n"
              "F7F6F5F4  ebp+4 (return address)\r\n"
              "F3F2F1F0  ebp+0 (saved ebp) <--- ebp\r\n"
              "EFEEEDEC  ebp-4 (saved register) <--- esp\r\n\r\n");
}

TEST_F(FrameDumpTest, ANullNameIsTakenAsEmpty) {
    GuardPage page;
    ASSERT_TRUE(page.ok());
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page.boundary() - 16));
    // Null does not act as the marker: the words come from this base itself, which holds F3F2F1F0.
    ShowNamedFrameWithBase(base, nullptr, 0, 1, 0);
    EXPECT_EQ(sim::Output(),
              "Stack Frame \r\n\r\n"
              "F7F6F5F4  ebp+4 (return address)\r\n"
              "F3F2F1F0  ebp+0 (saved ebp) <--- ebp\r\n"
              "EFEEEDEC  ebp-4 (local variable) <--- esp\r\n\r\n");
}
