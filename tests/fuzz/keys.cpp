// TranslateKey over arbitrary key strokes, and PollKey over arbitrary queues of input events
// (key presses and releases of any code and state, and other kinds of event), each in any
// input mode. Checked against the translation rules and the poll's rules: at most one key
// taken, the queue empty afterwards, the caller's input mode back in force, never a wait.
#include <vector>

#include "con32.h"
#include "fuzz_support.h"
#include "platform/simulated/sim.h"
#include "tests/host/fresh_process.h"
#include "tests/host/key_codes.h"

namespace platform = con32::platform;

namespace {

KeyStroke Expected(KeyStroke k) {
    bool ctrl = k.controlKeyState & 0x0C, alt = k.controlKeyState & 0x03,
         shift = k.controlKeyState & 0x10;
    for (const ExtendedKey& r : ExtendedKeys) {
        if (r.virtualKey != (k.virtualKey & 0xFF)) continue;
        k.scanCode = ctrl ? r.ctrl : alt ? r.alt : r.normal;
        if (ctrl || alt) k.character = 0;
        return k;
    }
    if (!(ctrl || alt || shift)) return k;
    if (k.virtualKey >= 0x70 && k.virtualKey <= 0x79) {
        k.scanCode = static_cast<uint8_t>(k.scanCode + (ctrl ? 0x23 : alt ? 0x2D : 0x19));
    } else if (k.character >= '0' && k.character <= '9') {
        if (alt) {
            k.scanCode = static_cast<uint8_t>(k.scanCode + 0x76);
            k.character = 0;
        }
    } else if (k.virtualKey == 0x09 && shift) {
        k.character = 0;
    }
    return k;
}

bool Same(const KeyStroke& a, const KeyStroke& b) {
    return a.character == b.character && a.scanCode == b.scanCode && a.virtualKey == b.virtualKey &&
           a.controlKeyState == b.controlKeyState;
}

bool IsModifier(uint16_t vk) {
    return vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0x14 || vk == 0x90 || vk == 0x91;
}

platform::InputRecord Event(FuzzInput& in) {
    platform::InputRecord r{};
    uint8_t kind = in.Byte();
    // Mostly key events; otherwise mouse, window-size, menu, focus or any other kind.
    r.eventType = kind < 0xC0 ? platform::KeyEventType : static_cast<uint16_t>(kind & 0x1F);
    r.key.keyDown = static_cast<int32_t>(in.Byte()) - 0x40;  // bit 0 decides, any value comes
    uint8_t vk = in.Byte();
    r.key.virtualKeyCode = static_cast<uint16_t>(vk | (in.Byte() & 0x81) << 8);
    r.key.virtualScanCode = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
    r.key.asciiChar = static_cast<char>(in.Byte());
    r.key.controlKeyState = in.U32();
    r.key.repeatCount = in.Byte();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    uint8_t modeChoice = in.Byte();
    std::vector<platform::InputRecord> events;
    while (in.Left() > 0 && events.size() < 64) events.push_back(Event(in));
    if (events.empty()) events.push_back(platform::InputRecord{});

    // The translation alone, of every event read as a stroke.
    for (const platform::InputRecord& r : events) {
        KeyStroke k{r.key.asciiChar, static_cast<uint8_t>(r.key.virtualScanCode),
                    r.key.virtualKeyCode, r.key.controlKeyState};
        KeyStroke want = Expected(k);
        TranslateKey(&k);
        FUZZ_CHECK(Same(k, want));
    }

    // The poll over the whole queue.
    StartFreshProcess();
    uint32_t mode = modeChoice < 0x80 ? sim::DefaultInputMode : modeChoice & 0x7F;
    sim::SetInputMode(mode);
    for (const platform::InputRecord& r : events) sim::PushEvent(r);
    // The poll reads up to the first key press that counts; a key press of virtual key 0 ends
    // it too, as no key.
    bool available = false;
    size_t read = events.size();
    KeyStroke want{};
    for (size_t i = 0; i < events.size(); ++i) {
        const platform::InputRecord& r = events[i];
        if (r.eventType != platform::KeyEventType || !(r.key.keyDown & 1) ||
            IsModifier(r.key.virtualKeyCode))
            continue;
        want = Expected(KeyStroke{r.key.asciiChar, static_cast<uint8_t>(r.key.virtualScanCode),
                                  r.key.virtualKeyCode, r.key.controlKeyState});
        available = want.virtualKey != 0;
        read = i + 1;
        break;
    }
    KeyStroke key{};
    try {
        FUZZ_CHECK(PollKey(&key) == available);
        if (available) FUZZ_CHECK(Same(key, want));
        // A key taken drops everything typed after it; a poll without one leaves the rest.
        FUZZ_CHECK(sim::PendingEvents() == (available ? 0 : events.size() - read));
        FUZZ_CHECK(sim::InputMode() == mode);
        if (available) FUZZ_CHECK(!PollKey(&key));
        FUZZ_CHECK(sim::InputMode() == mode);
    } catch (const sim::Hung&) {
        FUZZ_CHECK(!"PollKey waited for an event");
    }
    return 0;
}
