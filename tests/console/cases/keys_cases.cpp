// Key polling and waiting on the real console: key events written into its input queue.
#include "con32.h"
#include "harness.h"

// Key events are pushed into the console's input queue and fetched through PollKey, WaitKey or
// PauseForKey. The cases share that queue, so each starts with DiscardInput, or a leftover event
// could be taken for the key under test. A successful poll passes over shift, mouse and release
// events, delivers the first real key press and drops what was typed behind it.
CONSOLE_TEST(PollKeyTakesOneKeyRestoresTheModeAndEmptiesTheQueue) {
    DiscardInput();
    DWORD modeBefore = harness::InputMode();
    KeyStroke key{};
    CHECK(!PollKey(&key));
    harness::PushKey(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED);
    harness::PushMouse();
    harness::PushKey('B', 0x30, 'b', 0, false);  // a release
    harness::PushKey('A', 0x1E, 'A', SHIFT_PRESSED);
    harness::PushKey('D', 0x20, 'd');  // typed ahead
    CHECK(PollKey(&key));
    CHECK_EQ(key.character, 'A');
    CHECK_EQ(key.scanCode, 0x1E);
    CHECK_EQ(key.virtualKey, 'A');
    CHECK_EQ(key.controlKeyState & SHIFT_PRESSED, static_cast<DWORD>(SHIFT_PRESSED));
    CHECK_EQ(harness::PendingEvents(), 0u);
    CHECK_EQ(harness::InputMode(), modeBefore);
    CHECK(!PollKey(&key));
}

// A poll that takes no key leaves what is behind the events it read: a press without a virtual
// key (as a character typed outside the keyboard's layout gives) counts as none.
CONSOLE_TEST(APollThatTakesNoKeyLeavesTheQueue) {
    DiscardInput();
    harness::PushKey(0, 0, 0);
    harness::PushKey('A', 0x1E, 'a');
    KeyStroke key{};
    CHECK(!PollKey(&key));
    // Of the two events, the poll used up the one without a virtual key, so the next poll finds
    // the a.
    CHECK_EQ(harness::PendingEvents(), 1u);
    CHECK(PollKey(&key));
    CHECK_EQ(key.character, 'a');
    CHECK_EQ(harness::PendingEvents(), 0u);
}

CONSOLE_TEST(PollKeyTranslatesSpecialKeys) {
    DiscardInput();
    struct Case {
        WORD vk;
        WORD scan;
        char ch;
        DWORD state;
        uint8_t wantScan;
        char wantCh;
    };
    // A modifier can change the scan code: Left goes from 4B to 73 with Ctrl, and F1 from 3B to 68
    // with Alt. Alt+1 and Shift+Tab also lose their character, while virtualKey stays as pushed.
    const Case cases[] = {
        {VK_LEFT, 0x4B, 0, ENHANCED_KEY, 0x4B, 0},
        {VK_LEFT, 0x4B, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY, 0x73, 0},
        {VK_F1, 0x3B, 0, LEFT_ALT_PRESSED, 0x68, 0},
        {'1', 0x02, '1', LEFT_ALT_PRESSED, 0x78, 0},
        {VK_TAB, 0x0F, '\t', SHIFT_PRESSED, 0x0F, 0},
        {VK_OEM_MINUS, 0x0C, '-', 0, 0x0C, '-'},
    };
    for (const Case& c : cases) {
        harness::PushKey(c.vk, c.scan, c.ch, c.state);
        KeyStroke key{};
        CHECK(PollKey(&key));
        CHECK_EQ(key.scanCode, c.wantScan);
        CHECK_EQ(key.character, c.wantCh);
        CHECK_EQ(key.virtualKey, c.vk);
    }
}

CONSOLE_TEST(WaitKeyReturnsAPendingKeyAndPauseForKeyShowsThePrompt) {
    DiscardInput();
    harness::PushKey(VK_CAPITAL, 0x3A, 0, CAPSLOCK_ON);
    // WaitKey must pass over the Caps Lock press queued first and return this key, which Ctrl
    // turns from 58 into 86.
    harness::PushKey(VK_F12, 0x58, 0, LEFT_CTRL_PRESSED);
    DWORD before = GetTickCount();
    KeyPress press = WaitKey();
    CHECK_EQ(press.scanCode, 0x86);
    CHECK_EQ(press.character, 0);
    // The unsigned difference stays right even if the tick count wraps to 0 in between.
    CHECK(GetTickCount() - before < 5000);
    harness::ResetScreen();
    // Queued before the call, since PauseForKey waits until a key comes.
    harness::PushKey('Q', 0x10, 'q');
    PauseForKey();
    CHECK_TEXT(harness::ScreenRow(0), "Press any key to continue...");
    CHECK_EQ(harness::CursorAt().X, 28);
    CHECK_EQ(harness::CursorAt().Y, 0);
    CHECK_EQ(harness::PendingEvents(), 0u);
}
