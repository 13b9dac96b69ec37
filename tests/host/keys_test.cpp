// Key polling, translation and the waits.
#include "fixture.h"
#include "key_codes.h"

namespace {

// Checks key input in two layers. The first tests hand a KeyStroke straight to TranslateKey and
// compare the rewritten scan code and character, combining the modifier bits below into the
// control key state. The later ones queue events in the simulated console, or give it a stream as
// standard input, and let PollKey, WaitKey, PauseForKey or DiscardInput consume them. What they
// share is the simulator's state: event queue, input mode, clock and log of calls. Events, modes
// and failures therefore have to be set up before the call under test.
constexpr uint32_t RightAlt = 0x01, LeftAlt = 0x02, RightCtrl = 0x04, LeftCtrl = 0x08, Shift = 0x10,
                   NumLock = 0x20, CapsLock = 0x80, Enhanced = 0x100;

// The initialiser follows KeyStroke's member order: character, scan code, virtual key, control key
// state. TranslateKey rewrites the stroke in place; returning the whole of it lets the tests also
// check the members that must come through unchanged.
KeyStroke Translated(uint16_t vk, uint8_t scan, char ch, uint32_t state) {
    KeyStroke k{ch, scan, vk, state};
    TranslateKey(&k);
    return k;
}

// The rest of the record stays zero: the tests need an event that is not a key, not one with a
// position or buttons.
platform::InputRecord MouseEvent() {
    platform::InputRecord r{};
    r.eventType = 2;
    return r;
}

platform::InputRecord FocusEvent() {
    platform::InputRecord r{};
    r.eventType = 0x10;
    return r;
}

}  // namespace

TEST(TranslateKey, NavigationAndSpecialKeysUnderEachModifier) {
    for (const ExtendedKey& r : ExtendedKeys) {
        const uint16_t vk = r.virtualKey;
        SCOPED_TRACE(testing::Message() << "virtual key 0x" << std::hex << vk);
        const char ch = 'x';  // whatever the key event carried
        // The same scan code 0x99 goes in for each row, so the differing codes expected back can
        // only come from the virtual key.
        KeyStroke k = Translated(vk, 0x99, ch, 0);
        EXPECT_EQ(k.scanCode, r.normal);
        EXPECT_EQ(k.character, ch);
        // Shift and Enhanced select no column of their own: the normal code is expected and the
        // character survives.
        k = Translated(vk, 0x99, ch, Shift | Enhanced);
        EXPECT_EQ(k.scanCode, r.normal);
        EXPECT_EQ(k.character, ch);
        EXPECT_EQ(k.controlKeyState, Shift | Enhanced);
        // The last combination holds Alt and Shift as well and still expects the ctrl column, so
        // Ctrl has to be tested before Alt. The 'x' that went in must be cleared to 0, which marks
        // the stroke as an extended key.
        for (uint32_t ctrl : {LeftCtrl, RightCtrl, LeftCtrl | LeftAlt | Shift}) {
            k = Translated(vk, 0x99, ch, ctrl);
            EXPECT_EQ(k.scanCode, r.ctrl);
            EXPECT_EQ(k.character, 0);
        }
        for (uint32_t alt : {LeftAlt, RightAlt, RightAlt | Shift}) {
            k = Translated(vk, 0x99, ch, alt);
            EXPECT_EQ(k.scanCode, r.alt);
            EXPECT_EQ(k.character, 0);
            EXPECT_EQ(k.virtualKey, vk);
        }
    }
}

TEST(TranslateKey, OtherKeysFollowTheModifierRules) {
    struct Case {
        uint16_t vk;
        uint8_t scan;
        char ch;
        uint32_t state;
        uint8_t wantScan;
        char wantCh;
    };
    // Function keys are translated by adding to the scan code: Ctrl adds 0x23 (0x3B to 0x5E), Alt
    // 0x2D (0x3B to 0x68), Shift 0x19 (0x3B to 0x54). The sum is kept in 8 bits, so 0xF0 + 0x2D =
    // 0x11D gives 0x1D. Alt with a digit adds 0x76: 0x02 becomes 0x78 and 0x0B becomes 0x81.
    const Case cases[] = {
        {0x70, 0x3B, 0, 0, 0x3B, 0},                   // F1 alone
        {0x70, 0x3B, 0, LeftCtrl, 0x5E, 0},            // Ctrl+F1
        {0x70, 0x3B, 0, LeftAlt, 0x68, 0},             // Alt+F1
        {0x70, 0x3B, 0, Shift, 0x54, 0},               // Shift+F1
        {0x70, 0x3B, 0, LeftCtrl | LeftAlt, 0x5E, 0},  // Ctrl comes first
        {0x70, 0x3B, 0, RightCtrl | Shift, 0x5E, 0},
        {0x79, 0x44, 0, LeftCtrl, 0x67, 0},  // F10
        {0x79, 0x44, 0, RightAlt, 0x71, 0},
        {0x79, 0x44, 0, Shift, 0x5D, 0},
        {0x79, 0xF0, 0, LeftAlt, 0x1D, 0},       // raised modulo 256
        {0x31, 0x02, '1', LeftAlt, 0x78, 0},     // Alt+1
        {0x30, 0x0B, '0', RightAlt, 0x81, 0},    // Alt+0
        {0x31, 0x02, '1', LeftCtrl, 0x02, '1'},  // Ctrl+1 untranslated
        {0x31, 0x02, '!', Shift, 0x02, '!'},     // Shift+1 gives no digit
        {0x09, 0x0F, '\t', 0, 0x0F, '\t'},       // Tab
        {0x09, 0x0F, '\t', Shift, 0x0F, 0},      // Shift+Tab
        {0x41, 0x1E, 'A', CapsLock, 0x1E, 'A'},  // Caps Lock passes through
        {0x41, 0x1E, 'A', Shift, 0x1E, 'A'},
        {0x41, 0x1E, 'a', NumLock | Enhanced, 0x1E, 'a'},
        {0x41, 0x1E, 0x01, LeftCtrl, 0x1E, 0x01},  // Ctrl+A keeps its control character
        {0x13, 0x45, 0, 0, 0x45, 0},               // Pause
        {0x125, 0x11, 0, LeftCtrl, 0x73, 0},       // only the low 8 bits find the row
    };
    for (const Case& c : cases) {
        KeyStroke k = Translated(c.vk, c.scan, c.ch, c.state);
        EXPECT_EQ(k.scanCode, c.wantScan) << "vk " << c.vk << " state " << c.state;
        EXPECT_EQ(k.character, c.wantCh) << "vk " << c.vk << " state " << c.state;
        // The virtual key comes back whole even where just its low byte served the look-up: 0x125
        // finds the row of 0x25 but stays 0x125.
        EXPECT_EQ(k.virtualKey, c.vk);
        EXPECT_EQ(k.controlKeyState, c.state);
    }
}

// The key codes con32.h names are what TranslateKey makes of the keys, pressed with the scan
// codes a PC keyboard sends.
TEST(TranslateKey, GivesTheCodesTheHeaderNames) {
    struct Case {
        const char* name;
        uint16_t vk;
        uint8_t scan;
        uint32_t state;
        uint8_t code;
    };
    const Case cases[] = {
        {"KeyHome", 0x24, 0x47, 0, KeyHome},
        {"KeyUp", 0x26, 0x48, 0, KeyUp},
        {"KeyPageUp", 0x21, 0x49, 0, KeyPageUp},
        {"KeyPadMinus", 0x6D, 0x4A, 0, KeyPadMinus},
        {"KeyLeft", 0x25, 0x4B, 0, KeyLeft},
        {"KeyRight", 0x27, 0x4D, 0, KeyRight},
        {"KeyPadPlus", 0x6B, 0x4E, 0, KeyPadPlus},
        {"KeyEnd", 0x23, 0x4F, 0, KeyEnd},
        {"KeyDown", 0x28, 0x50, 0, KeyDown},
        {"KeyPageDown", 0x22, 0x51, 0, KeyPageDown},
        {"KeyInsert", 0x2D, 0x52, 0, KeyInsert},
        {"KeyDelete", 0x2E, 0x53, 0, KeyDelete},
        {"KeyUp with Shift", 0x26, 0x48, Shift, KeyUp},
        {"KeyDelete with Shift", 0x2E, 0x53, Shift, KeyDelete},
        {"KeyCtrlLeft", 0x25, 0x4B, LeftCtrl, KeyCtrlLeft},
        {"KeyCtrlRight", 0x27, 0x4D, RightCtrl, KeyCtrlRight},
        {"KeyCtrlEnd", 0x23, 0x4F, LeftCtrl, KeyCtrlEnd},
        {"KeyCtrlPageDown", 0x22, 0x51, LeftCtrl, KeyCtrlPageDown},
        {"KeyCtrlHome", 0x24, 0x47, LeftCtrl, KeyCtrlHome},
        {"KeyCtrlPageUp", 0x21, 0x49, LeftCtrl, KeyCtrlPageUp},
        {"KeyCtrlUp", 0x26, 0x48, LeftCtrl, KeyCtrlUp},
        {"KeyCtrlDown", 0x28, 0x50, LeftCtrl, KeyCtrlDown},
        {"KeyCtrlInsert", 0x2D, 0x52, LeftCtrl, KeyCtrlInsert},
        {"KeyCtrlDelete", 0x2E, 0x53, LeftCtrl, KeyCtrlDelete},
        {"KeyF11", 0x7A, 0x57, 0, KeyF11},
        {"KeyF12", 0x7B, 0x58, 0, KeyF12},
        {"KeyF11 with Ctrl", 0x7A, 0x57, LeftCtrl, KeyF11},
        {"KeyF12 with Alt", 0x7B, 0x58, LeftAlt, KeyF12},
        {"KeyF12 with Shift", 0x7B, 0x58, Shift, KeyF12},
    };
    for (const Case& c : cases) {
        KeyStroke k = Translated(c.vk, c.scan, 0, c.state);
        EXPECT_EQ(k.scanCode, c.code) << c.name;
        EXPECT_EQ(k.character, 0) << c.name;
    }
    // F1 to F10: the keyboard's scan codes 3B to 44, and each modifier's run of ten codes.
    struct Run {
        const char* name;
        uint32_t state;
        // Code of F1 in this run; the code of F(i + 1) is expected at first + i.
        uint8_t first;
    };
    const Run runs[] = {{"KeyF1", 0, KeyF1},
                        {"KeyShiftF1", Shift, KeyShiftF1},
                        {"KeyCtrlF1", RightCtrl, KeyCtrlF1},
                        {"KeyAltF1", LeftAlt, KeyAltF1}};
    for (const Run& r : runs) {
        for (int i = 0; i < 10; ++i) {
            // For i = 9 this is F10: virtual key 0x79 with scan code 0x44. Under Shift the result
            // has to be KeyShiftF1 + 9, so a run with a gap or a wrong start fails here.
            KeyStroke k = Translated(static_cast<uint16_t>(0x70 + i),
                                     static_cast<uint8_t>(0x3B + i), 0, r.state);
            EXPECT_EQ(k.scanCode, r.first + i) << r.name << " + " << i;
        }
    }
}

using PollKeyTest = SimTest;

// A poll that takes no key discards nothing: the queue may hold a key pressed since its look.
TEST_F(PollKeyTest, EmptyQueueGivesNoKeyAndRestoresTheMode) {
    KeyStroke k;
    EXPECT_FALSE(PollKey(&k));
    // The first two mode queries belong to obtaining the handles on first use; the third reads the
    // mode to be put back. The mode is 0 during the look at the queue, then 0x1F7 again. Neither a
    // read nor a flush may appear in the list.
    EXPECT_EQ(
        sim::CallsNamed({"GetConsoleMode", "SetConsoleMode", "PeekConsoleInputA",
                         "ReadConsoleInputA", "FlushConsoleInputBuffer"}),
        (Lines{"GetConsoleMode(out)", "GetConsoleMode(in)", "GetConsoleMode(in)",
               "SetConsoleMode(in,0x0)", "PeekConsoleInputA(in,1)", "SetConsoleMode(in,0x1F7)"}));
    EXPECT_EQ(sim::InputMode(), sim::DefaultInputMode);
}

// The key arrives after the poll's last look, as it puts the input mode back: the next poll
// takes it, and a wait ends with it.
TEST_F(PollKeyTest, AKeyPressedDuringAnEmptyPollIsTakenByTheNextOne) {
    auto pressDuringThePoll = [] {
        // Hooking the call that restores the mode places the key press after the look at the queue
        // but before PollKey returns, the gap in which a flush would lose it.
        sim::OnCall("SetConsoleMode(in,0x1F7)", [] { sim::PushKey(0x41, 0x1E, 'a'); });
    };
    pressDuringThePoll();
    KeyStroke k{};
    EXPECT_FALSE(PollKey(&k));
    EXPECT_EQ(sim::PendingEvents(), 1u);
    ASSERT_TRUE(PollKey(&k));
    EXPECT_EQ(k.character, 'a');

    StartFreshProcess();
    pressDuringThePoll();
    KeyPress p = WaitKey();
    EXPECT_EQ(p.character, 'a');
    // Two pauses of 10 ms: the first poll finds nothing and the key arrives while it restores the
    // mode, so the second poll takes it.
    EXPECT_EQ(sim::ElapsedMillis(), 20u);  // the second poll
}

TEST_F(PollKeyTest, PassesOverReleasesMouseFocusAndModifiersAndTakesOneKey) {
    sim::PushKey(0x10, 0x2A, 0, Shift);  // Shift alone
    sim::PushEvent(MouseEvent());
    sim::PushEvent(FocusEvent());
    sim::PushKey(0x14, 0x3A, 0, CapsLock);  // Caps Lock alone
    // a release only
    platform::InputRecord release{};
    // The zeroed record leaves the key-down state false, which makes this a release. With virtual
    // key 0x43 it would count as a key if the poll ignored that state.
    release.eventType = platform::KeyEventType;
    release.key.virtualKeyCode = 0x43;
    sim::PushEvent(release);
    sim::PushKey(0x41, 0x1E, 'A', Shift, true);  // Shift+A: the key
    sim::PushKey(0x44, 0x20, 'd', 0, true);      // typed ahead: discarded
    KeyStroke k{};
    ASSERT_TRUE(PollKey(&k));
    EXPECT_EQ(k.character, 'A');
    EXPECT_EQ(k.scanCode, 0x1E);
    EXPECT_EQ(k.virtualKey, 0x41);
    EXPECT_EQ(k.controlKeyState, Shift);
    EXPECT_EQ(sim::PendingEvents(), 0u);
    // One read for each record up to the key: Shift, mouse, focus, Caps Lock, the release, then
    // Shift+A. What was typed behind it is discarded without being read.
    EXPECT_EQ(sim::CallCount("ReadConsoleInputA"), 6);
    EXPECT_EQ(sim::InputMode(), sim::DefaultInputMode);
    EXPECT_FALSE(PollKey(&k));
}

TEST_F(PollKeyTest, QueuesWithoutAKeyPressGiveNoKey) {
    KeyStroke k;
    sim::PushEvent(MouseEvent());
    EXPECT_FALSE(PollKey(&k));
    sim::PushEvent(FocusEvent());
    EXPECT_FALSE(PollKey(&k));
    sim::PushKey(0x12, 0x38, 0, LeftAlt);
    sim::PushKey(0x90, 0x45, 0, NumLock);
    sim::PushKey(0x91, 0x46, 0, 0);
    sim::PushKey(0x11, 0x1D, 0, LeftCtrl);
    // A single poll has to get through the four modifier and lock presses, which is why nothing is
    // pending afterwards.
    EXPECT_FALSE(PollKey(&k));
    EXPECT_EQ(sim::PendingEvents(), 0u);
    sim::PushKey(0, 0, 0, 0);       // a press without a virtual key: consumed, no key
    sim::PushKey(0x41, 0x1E, 'a');  // no key was taken, so this one stays for the next poll
    // Unlike a modifier, a press without a virtual key ends the poll. False therefore does not
    // mean that the queue is empty: the 'a' behind it is still pending and the next poll returns
    // it.
    EXPECT_FALSE(PollKey(&k));
    EXPECT_EQ(sim::PendingEvents(), 1u);
    EXPECT_EQ(sim::InputMode(), sim::DefaultInputMode);
    ASSERT_TRUE(PollKey(&k));
    EXPECT_EQ(k.character, 'a');
}

TEST_F(PollKeyTest, TranslatesThePressAndKeepsOtherModesIntact) {
    // A mode other than the default shows that the poll restores the value it read, not a fixed
    // one.
    sim::SetInputMode(0x7);
    sim::PushKey(0x25, 0x4B, 0, LeftCtrl | Enhanced);
    KeyStroke k{};
    ASSERT_TRUE(PollKey(&k));
    EXPECT_EQ(k.scanCode, 0x73);
    EXPECT_EQ(k.character, 0);
    EXPECT_EQ(sim::InputMode(), 0x7u);
}

TEST_F(PollKeyTest, AModeThatCannotBeReadIsNotChanged) {
    // Obtaining the handles queries the input mode too. Doing it beforehand keeps that query from
    // using up the single failure meant for the poll's own.
    EnsureConsole();
    sim::FailOnce("GetConsoleMode(in)", platform::ErrorInvalidHandle);
    sim::PushKey(0x41, 0x1E, 'a');
    KeyStroke k{};
    EXPECT_TRUE(PollKey(&k));
    // Without a mode read there is nothing to restore, so the poll must leave the mode alone, yet
    // it still takes the key.
    EXPECT_EQ(sim::CallCount("SetConsoleMode"), 0);
    EXPECT_EQ(sim::InputMode(), sim::DefaultInputMode);
}

TEST_F(PollKeyTest, DiscardInputObtainsTheHandlesFirst) {
    sim::PushKey(0x41, 0x1E, 'a');
    DiscardInput();
    // DiscardInput is the first console call here, so both handles have to be obtained before the
    // flush can use the input handle.
    EXPECT_EQ(sim::CallsNamed({"GetStdHandle", "FlushConsoleInputBuffer"}),
              (Lines{"GetStdHandle(-10)", "GetStdHandle(-11)", "FlushConsoleInputBuffer(in)"}));
    EXPECT_EQ(sim::PendingEvents(), 0u);
}

using WaitKeyTest = SimTest;

TEST_F(WaitKeyTest, PausesTenMillisecondsBeforeEveryPoll) {
    sim::PushKey(0x41, 0x1E, 'q');
    KeyPress p = WaitKey();
    EXPECT_EQ(p.character, 'q');
    EXPECT_EQ(p.scanCode, 0x1E);
    EXPECT_EQ(sim::Pauses(), std::vector<uint32_t>{10});
    // The key is already queued before the wait begins, and the pause still comes ahead of the
    // first look.
    EXPECT_EQ(sim::CallsNamed({"Sleep", "PeekConsoleInputA"}).front(), "Sleep(10)");
}

TEST_F(WaitKeyTest, WaitsThroughModifiersUntilAKeyCounts) {
    sim::PushKeyAt(200, 0x10, 0x2A, 0, Shift);
    sim::PushKeyAt(500, 0x70, 0x3B, 0, LeftAlt);
    KeyPress p = WaitKey();
    EXPECT_EQ(p.character, 0);
    EXPECT_EQ(p.scanCode, 0x68);
    // The Shift press at 200 ms is consumed without ending the wait. Alt+F1 at 500 ms ends it,
    // with 0x3B + 0x2D = 0x68 as its code.
    EXPECT_EQ(sim::ElapsedMillis(), 500u);
    EXPECT_EQ(sim::InputMode(), sim::DefaultInputMode);
}

TEST_F(WaitKeyTest, PauseForKeyLeavesThePromptWithoutALineBreak) {
    sim::PushKeyAt(30, 0x0D, 0x1C, '\r');
    PauseForKey();
    EXPECT_EQ(sim::ScreenText(), "Press any key to continue...");
    // The prompt has 28 characters, so the cursor stands right behind it on row 0: neither a line
    // break nor the pressed key was written.
    EXPECT_EQ(sim::Cursor().x, 28);
    EXPECT_EQ(sim::Cursor().y, 0);
    EXPECT_EQ(sim::Writes(), Lines{"Press any key to continue..."});
}

TEST_F(WaitKeyTest, StreamInputGivesOneByteAndNeverWaitsAtItsEnd) {
    for (sim::Stream kind : {sim::Stream::File, sim::Stream::Pipe}) {
        StartFreshProcess();
        sim::SetStdin(kind, "xy");
        KeyPress p = WaitKey();
        EXPECT_EQ(p.character, 'x');
        EXPECT_EQ(p.scanCode, 0);
        // PollKey continues where WaitKey stopped: both take one byte from the same stream, and a
        // byte has no scan code.
        KeyStroke k{};
        ASSERT_TRUE(PollKey(&k));
        EXPECT_EQ(k.character, 'y');
        EXPECT_FALSE(PollKey(&k));  // the end of the input: no key, at once
        p = WaitKey();              // and no waiting for ever
        EXPECT_EQ(p.character, 0);
        PauseForKey();
        // A stream needs neither the pause nor the change of mode, even for the waits that meet
        // its end.
        EXPECT_EQ(sim::CallCount("Sleep"), 0);
        EXPECT_EQ(sim::CallCount("SetConsoleMode"), 0);
    }
}

TEST_F(WaitKeyTest, ClosedInputEndsTheWaitAtOnce) {
    sim::SetStdin(sim::Stream::Closed);
    sim::SetStdout(sim::Stream::File);
    PauseForKey();
    // The prompt still goes out in full, to the file, although there is no key to wait for.
    EXPECT_EQ(sim::StdoutBytes(), "Press any key to continue...");
    KeyStroke k;
    EXPECT_FALSE(PollKey(&k));
}
