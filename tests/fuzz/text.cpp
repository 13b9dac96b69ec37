// TextCopy and TextTrimEnd (with TextLen, TextCompare and TextToUpper on the way) over
// arbitrary texts, each at the end of storage of exactly its size: a copy into a target of
// exactly the source's length plus 1, and into the same storage at or before the source;
// a trim that writes one byte at most and leaves the text without the trailing character.
#include <cstring>

#include "con32.h"
#include "fuzz_support.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    char trimmed = static_cast<char>(in.Byte());
    uint8_t shift = in.Byte();
    std::string bytes = in.Rest();
    std::string text = bytes.substr(0, bytes.find('\0'));
    size_t n = text.size();

    ExactStorage source(n + 1, text);
    source.data()[n] = 0;
    FUZZ_CHECK(TextLen(source.data()) == n);

    // A copy into a target of exactly the size it needs.
    ExactStorage target(n + 1);
    TextCopy(source.data(), target.data());
    FUZZ_CHECK(target.str() == source.str());
    FUZZ_CHECK(TextCompare(source.data(), target.data()) == 0);

    // A copy within one storage, to a place at or before the source.
    size_t back = n == 0 ? 0 : shift % (n + 1);
    ExactStorage shared(n + 1 + back, std::string(back, '#') + text);
    shared.data()[n + back] = 0;
    char* from = shared.data() + back;
    TextCopy(from, shared.data());
    FUZZ_CHECK(std::memcmp(shared.data(), text.c_str(), n + 1) == 0);

    // The trim: one byte written at most, only trailing occurrences gone.
    std::string before = target.str();
    TextTrimEnd(target.data(), trimmed);
    std::string after = target.str();
    size_t kept = n;
    if (trimmed != 0)
        while (kept > 0 && text[kept - 1] == trimmed) --kept;
    FUZZ_CHECK(TextLen(target.data()) == kept);
    FUZZ_CHECK(std::memcmp(target.data(), text.data(), kept) == 0);
    size_t changed = 0;
    for (size_t i = 0; i <= n; ++i) changed += before[i] != after[i];
    FUZZ_CHECK(changed <= 1);
    if (n > 0) FUZZ_CHECK(after[kept] == 0);

    // Ordering of the trimmed text against the whole one, and upper-casing in place.
    int order = TextCompare(target.data(), source.data());
    FUZZ_CHECK(Sign(order) == (kept == n ? 0 : -1));
    FUZZ_CHECK(Sign(TextCompare(source.data(), target.data())) == -Sign(order));
    TextToUpper(source.data());
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        FUZZ_CHECK(source.data()[i] == (c >= 'a' && c <= 'z' ? c - 32 : c));
    }
    FUZZ_CHECK(source.data()[n] == 0);
    return 0;
}
