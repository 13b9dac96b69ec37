// GetLine and the three number readers over arbitrary input: keys typed at the simulated
// console (in the default line-input mode or any other), or the bytes of a redirected file or
// pipe, or a closed standard input; each read with a buffer of any size from 0 up, lying at the
// end of storage of exactly that size.
//
// Always: the count stays below the buffer's size, the terminator stands right after the kept
// characters, nothing is written outside the buffer, the input mode is what it was, and no read
// waits for ever. In line-input mode and on streams, the text and count are also checked
// against the lines that were typed or sent, and each number against the parser's result on
// that line.
#include <cstring>
#include <deque>

#include "con32.h"
#include "fuzz_support.h"
#include "platform/simulated/sim.h"
#include "tests/host/fresh_process.h"

namespace {

enum class Source { Console, File, Pipe, Closed };

// The lines a reader is expected to get, in order.
std::deque<std::string> TypedLines(const std::string& keys) {
    std::deque<std::string> lines;
    std::string line;
    for (char c : keys) {
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else if (c == '\b') {
            if (!line.empty()) line.pop_back();
        } else if (c != 0) {
            line += c;
        }
    }
    return lines;  // a line without Enter is never delivered
}

std::deque<std::string> StreamLines(const std::string& bytes) {
    std::deque<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        std::string line = bytes.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

void TypeKeys(const std::string& keys) {
    for (char c : keys) {
        if (c == '\r') sim::PushKey(0x0D, 0x1C, '\r', 0, true);
        else if (c == '\b') sim::PushKey(0x08, 0x0E, '\b', 0, true);
        else if (c == 0) sim::PushKey(0x25, 0x4B, 0, 0, true);  // a key without a character
        else sim::PushKey(static_cast<uint8_t>(c), 0, c, 0, true);
    }
}

// The hexadecimal reader's rule: blanks, then digits in either case up to the first other
// character, the last eight counting.
UnsignedResult HexOf(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return UnsignedResult{0, true};
    uint32_t v = 0;
    for (; i < line.size(); ++i) {
        char c = line[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return UnsignedResult{v, false};
}

class Reads {
public:
    Reads(Source source, bool exact, std::deque<std::string> lines)
        : source_(source), exact_(exact), lines_(std::move(lines)) {}

    void Line(uint32_t size) {
        ExactStorage buffer(size, std::string(size, '#'));
        uint32_t mode = sim::InputMode();
        uint32_t n = GetLine(buffer.data(), size);
        FUZZ_CHECK(sim::InputMode() == mode);
        if (size == 0) {
            FUZZ_CHECK(n == 0);
            return;  // and nothing written: the storage has no byte to write
        }
        FUZZ_CHECK(n <= size - 1);
        std::string before = buffer.str();
        bool delivered = n > 0 || buffer.data()[0] == 0;
        if (delivered) FUZZ_CHECK(buffer.data()[n] == 0);
        // No key gives a 0 byte, so a console's count is the text's length; a stream's line
        // may hold 0 bytes of its own.
        if (delivered && source_ == Source::Console) FUZZ_CHECK(TextLen(buffer.data()) == n);
        if (!exact_) return;
        std::string line;
        bool any = Next(&line);
        if (!any) {
            FUZZ_CHECK(n == 0);
            // At the end of the console's lines the buffer is untouched; a stream's end gives an
            // empty text.
            if (source_ == Source::Console) FUZZ_CHECK(before == std::string(size, '#'));
            else FUZZ_CHECK(buffer.data()[0] == 0);
            return;
        }
        std::string kept = line.substr(0, size - 1);
        FUZZ_CHECK(n == kept.size());
        FUZZ_CHECK(std::memcmp(buffer.data(), kept.data(), n) == 0);
        if (source_ == Source::Console) FUZZ_CHECK(sim::HeldLine().empty());
    }

    void Unsigned() {
        UnsignedResult r = GetUnsignedDec();
        if (r.failed) FUZZ_CHECK(r.value == 0);
        std::string line;
        if (!exact_) return;
        Next(&line);
        line = line.substr(0, 79);
        UnsignedResult want = ParseUnsignedDec(line.c_str(), static_cast<uint32_t>(line.size()));
        FUZZ_CHECK(r.value == want.value && r.failed == want.failed);
    }

    void Signed() {
        SignedResult r = GetSignedDec();
        if (r.failed) FUZZ_CHECK(r.value == 0);
        std::string line;
        if (!exact_) return;
        Next(&line);
        line = line.substr(0, 79);
        SignedResult want = ParseSignedDec(line.c_str(), static_cast<uint32_t>(line.size()));
        FUZZ_CHECK(r.value == want.value && r.failed == want.failed);
    }

    void Hex() {
        UnsignedResult r = GetHexValue();
        if (r.failed) FUZZ_CHECK(r.value == 0);
        std::string line;
        if (!exact_) return;
        Next(&line);
        UnsignedResult want = HexOf(line.substr(0, 79));
        FUZZ_CHECK(r.value == want.value && r.failed == want.failed);
    }

private:
    bool Next(std::string* line) {
        line->clear();
        if (lines_.empty()) return false;
        *line = lines_.front();
        lines_.pop_front();
        return true;
    }

    Source source_;
    bool exact_;
    std::deque<std::string> lines_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Source source = static_cast<Source>(in.Byte() % 4);
    uint8_t modeChoice = in.Byte();
    int operations = in.Byte() % 8 + 1;
    std::string plan = in.Take(2 * operations);
    std::string input = in.Rest();

    StartFreshProcess();
    sim::SetPauseLimit(1000);
    bool exact = true;
    std::deque<std::string> lines;
    switch (source) {
    case Source::Console:
        // Mostly the default line-input mode; otherwise any mode, checked for bounds alone.
        if (modeChoice >= 0x40) {
            sim::SetInputMode(modeChoice & 0x3F);
            exact = false;
        }
        TypeKeys(input);
        lines = TypedLines(input);
        // An LF typed inside a line ends it early and splits what is left: bounds checks only.
        if (input.find('\n') != std::string::npos) exact = false;
        break;
    case Source::File:
    case Source::Pipe:
        sim::SetStdin(source == Source::File ? sim::Stream::File : sim::Stream::Pipe, input);
        lines = StreamLines(input);
        break;
    case Source::Closed: sim::SetStdin(sim::Stream::Closed); break;
    }

    Reads reads(source, exact, lines);
    try {
        for (int i = 0; i < operations; ++i) {
            uint8_t op = i * 2 < static_cast<int>(plan.size()) ? plan[i * 2] : 0;
            uint8_t arg = i * 2 + 1 < static_cast<int>(plan.size()) ? plan[i * 2 + 1] : 0;
            switch (op % 4) {
            case 0: reads.Line(arg % 100); break;
            case 1: reads.Unsigned(); break;
            case 2: reads.Signed(); break;
            case 3: reads.Hex(); break;
            }
        }
    } catch (const sim::Hung&) {
        FUZZ_CHECK(!"a read waited for ever");
    }
    return 0;
}
