// ParseUnsignedDec and ParseSignedDec over arbitrary text and any length: each result is
// checked against the rules, the failure indicator against the value, and the messages
// against the signed result. The text lies at the end of storage of its exact size, ended by
// one 0 byte (the non-digit the parsers need within the storage).
#include <cstring>

#include "con32.h"
#include "fuzz_support.h"
#include "platform/simulated/sim.h"
#include "tests/host/fresh_process.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The first position that is not a blank, looking at no more than length characters.
uint32_t FirstNonBlank(const char* text, uint32_t length) {
    uint32_t i = 0;
    while (i < length && Blank(text[i])) ++i;
    return i;
}

// The value of the digit run at text, capped just above limit.
uint64_t DigitRun(const char* text, uint64_t limit) {
    uint64_t v = 0;
    for (; Digit(*text); ++text) {
        v = v * 10 + static_cast<uint64_t>(*text - '0');
        if (v > limit) v = limit + 1;
    }
    return v;
}

void CheckUnsigned(const char* text, uint32_t length) {
    StartFreshProcess();
    UnsignedResult r = ParseUnsignedDec(text, length);
    FUZZ_CHECK(sim::Calls().empty());  // no message, no console
    uint32_t i = FirstNonBlank(text, length);
    if (i == length) {
        FUZZ_CHECK(r.failed && r.value == 0);
        return;
    }
    uint64_t v = DigitRun(text + i, 0xFFFFFFFFu);
    if (v > 0xFFFFFFFFu) {
        FUZZ_CHECK(r.failed && r.value == 0);
    } else {
        FUZZ_CHECK(!r.failed);
        FUZZ_CHECK(r.value == v);
    }
}

void CheckSigned(const char* text, uint32_t length) {
    StartFreshProcess();
    SignedResult r = ParseSignedDec(text, length);
    std::string message;
    int64_t expected = 0;
    uint32_t i = FirstNonBlank(text, length);
    if (i != length) {
        bool negative = text[i] == '-';
        if (negative || text[i] == '+') ++i;
        if (!Digit(text[i])) {
            message = " <invalid integer>\r\n";
        } else {
            uint64_t magnitude = DigitRun(text + i, 0x80000000u);
            if (magnitude > 0x80000000u || (magnitude == 0x80000000u && !negative))
                message = " <32-bit integer overflow>\r\n";
            else expected = negative ? -static_cast<int64_t>(magnitude) : magnitude;
        }
    }
    FUZZ_CHECK(sim::Output() == message);
    FUZZ_CHECK(r.failed == !message.empty());
    FUZZ_CHECK(r.value == expected);
    if (r.failed) FUZZ_CHECK(r.value == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    uint8_t choice = in.Byte();
    uint32_t given = in.U32();
    std::string text = in.Rest();
    ExactStorage storage(text.size() + 1, text);
    storage.data()[text.size()] = 0;
    uint32_t textLength = static_cast<uint32_t>(text.size());
    // The length: the text's, a shorter one, any 32-bit value, or the largest.
    uint32_t length = choice % 4 == 0   ? textLength
                      : choice % 4 == 1 ? given % (textLength + 1)
                      : choice % 4 == 2 ? given
                                        : 0xFFFFFFFFu;
    CheckUnsigned(storage.data(), length);
    CheckSigned(storage.data(), length);
    return 0;
}
