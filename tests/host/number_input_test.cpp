// Typed numbers: the decimal parsers, the three readers, and a randomized comparison of each
// against a model of the rules written here from scratch.
#include <cctype>
#include <cstdlib>
#include <random>

#include "console/number_input.h"
#include "fixture.h"

namespace {

// The leading blank is part of the expected text. The line break is not, because Message expects
// it as a second write.
const std::string Invalid = " <invalid integer>";
const std::string Overflow = " <32-bit integer overflow>";

// The messages a parse wrote, each as its two writes.
Lines Message(const std::string& text) { return text.empty() ? Lines{} : Lines{text, "\r\n"}; }

}  // namespace

using NumberInputTest = SimTest;

TEST(IsDecDigit, ExactlyTheTenDigitsOfAll256Characters) {
    // An int counter can reach 256 and end the loop. Where char is signed, the cast makes 128 to
    // 255 negative, so negative characters have to be rejected too.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsDecDigit(static_cast<char>(c)), c >= '0' && c <= '9') << "character " << c;
}

TEST_F(NumberInputTest, ParseUnsignedDec) {
    struct Case {
        std::string text;
        // Given apart from the text because it limits the skipping of blanks, not the run of
        // digits.
        uint32_t length;
        uint32_t value;
        // Set for blank or overflowing input. Text without a leading digit, such as "abc" or "-5",
        // gives 0 with failed false, so the result alone does not tell it from a typed 0.
        bool failed;
    };
    std::vector<Case> cases = {
        {"12", 2, 12, false},
        {"  12abc", 7, 12, false},
        {"abc", 3, 0, false},
        {"-5", 2, 0, false},
        {"4294967295", 10, 4294967295u, false},
        {"4294967296", 10, 0, true},
        {"00004294967295", 14, 4294967295u, false},
        {"99999999999", 11, 0, true},
        {"42949672950", 11, 0, true},  // fits before the last digit, not after it
        {"\t 7", 3, 7, false},
        {"  7", 2, 0, true},     // the length covers blanks only
        {"123", 1, 123, false},  // the digits run on past the length
        {"", 0, 0, true},
        {"   ", 3, 0, true},
        {"\r5", 2, 0, false},  // only space and tab are blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" length " + std::to_string(c.length));
        // The check on Writes() below compares the whole list, so a case must not see what an
        // earlier one wrote.
        StartFreshProcess();
        UnsignedResult r = ParseUnsignedDec(c.text.c_str(), c.length);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.failed, c.failed);
        // Even an overflow stays silent here, while the signed parser writes a message for it.
        EXPECT_EQ(sim::Writes(), Lines{});
    }
}

TEST_F(NumberInputTest, ParseSignedDec) {
    // The rules differ from the unsigned parser: blank input is 0 without failure, and input with
    // no digit right after the optional sign is a failure with a message.
    struct Case {
        std::string text;
        int32_t value;
        bool failed;
        std::string message;
    };
    // The range is lopsided: 2147483648 is accepted behind a minus sign but not without one. The
    // two long negative numbers catch wrapped arithmetic: modulo 2^32, 10737418240 becomes
    // 2147483648, which would pass as INT32_MIN, and 21474836480 becomes 0.
    const Case cases[] = {
        {" -12", -12, false, ""},
        {"+7", 7, false, ""},
        {"-0", 0, false, ""},
        {"12abc", 12, false, ""},
        {"", 0, false, ""},
        {" \t ", 0, false, ""},
        {"-", 0, true, Invalid},
        {"+", 0, true, Invalid},
        {"- 5", 0, true, Invalid},
        {"--5", 0, true, Invalid},
        {"-+5", 0, true, Invalid},
        {"x", 0, true, Invalid},
        {"2147483647", 2147483647, false, ""},
        {"-2147483647", -2147483647, false, ""},
        {"-2147483648", INT32_MIN, false, ""},
        {"-2147483648x", INT32_MIN, false, ""},
        {"-002147483648", INT32_MIN, false, ""},
        {"2147483648", 0, true, Overflow},
        {"+2147483648", 0, true, Overflow},
        {"-2147483649", 0, true, Overflow},
        {"-21474836480", 0, true, Overflow},
        {"-10737418240", 0, true, Overflow},
        {"99999999999999999999", 0, true, Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        StartFreshProcess();
        // The length is that of the whole text here; shorter lengths for this parser come up in
        // the randomized test.
        SignedResult r = ParseSignedDec(c.text.c_str(), static_cast<uint32_t>(c.text.size()));
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(sim::Writes(), Message(c.message));
    }
}

TEST_F(NumberInputTest, TheReadersConvertATypedLine) {
    // The order matters: the trace text below uses the value as an index into "USH".
    enum Reader { Unsigned, Signed, Hex };
    struct Case {
        Reader reader;
        std::string typed;
        // Signed results are held here as their 32-bit pattern, so -7 is 4294967289.
        uint32_t value;
        bool failed;
        std::string message;
    };
    // With 70 zeros in front, 9 of the following digits fit into the 79 characters that count. So
    // 4294967295 is read as 429496729, and a reader that took the whole line would report an
    // overflow instead.
    const std::string zeros(70, '0');
    // The hexadecimal reader has no overflow failure: it keeps the last eight digits, so 123456789
    // gives 0x23456789. It knows no 0x prefix either, so 0x1F ends after its first 0.
    const Case cases[] = {
        {Unsigned, "  12abc", 12, false, ""},
        {Unsigned, "4294967296", 0, true, ""},
        {Signed, "-7", static_cast<uint32_t>(-7), false, ""},
        {Signed, "2147483648", 0, true, Overflow},
        {Signed, "abc", 0, true, Invalid},
        // An empty line: no number for the signed reader, a failure for the others.
        {Signed, "", 0, false, ""},
        {Unsigned, "", 0, true, ""},
        {Hex, "", 0, true, ""},
        {Signed, "  ", 0, false, ""},
        {Unsigned, "  ", 0, true, ""},
        {Hex, " \t", 0, true, ""},
        {Hex, "1a2B", 0x1A2B, false, ""},
        {Hex, "  ff", 0xFF, false, ""},
        {Hex, "FFFFFFFF", 0xFFFFFFFF, false, ""},
        {Hex, "123456789", 0x23456789, false, ""},
        {Hex, "0", 0, false, ""},
        {Hex, "abcdef", 0xABCDEF, false, ""},
        // A character that is no hex digit ends the number.
        {Hex, "12 34", 0x12, false, ""},
        {Hex, "0x1F", 0, false, ""},
        {Hex, "7g", 7, false, ""},
        {Hex, "-5", 0, false, ""},
        {Hex, "1:2", 1, false, ""},
        {Hex, "4@", 4, false, ""},
        // 100 digits: the reader sees the first 79 of them.
        {Unsigned, zeros + "4294967295" + std::string(20, '9'), 429496729, false, ""},
        {Signed, zeros + "2147483647" + std::string(20, '9'), 214748364, false, ""},
        {Hex, zeros + "123456789" + std::string(21, 'F'), 0x23456789, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("reader ") + "USH"[c.reader] + ", \"" + c.typed + "\"");
        StartFreshProcess();
        sim::TypeLine(c.typed);
        sim::TypeLine("5");  // the next line must be a line of its own
        UnsignedResult r{};
        if (c.reader == Unsigned) r = GetUnsignedDec();
        if (c.reader == Hex) r = GetHexValue();
        // The signed result is converted to the unsigned type so that one set of checks serves the
        // three readers.
        if (c.reader == Signed) {
            SignedResult s = GetSignedDec();
            r = UnsignedResult{static_cast<uint32_t>(s.value), s.failed};
        }
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(sim::Writes(), Message(c.message));
        // This looks at the first read alone. It also needs at least one recorded read, since
        // front() of an empty list is undefined.
        EXPECT_EQ(sim::CallsNamed({"ReadConsoleA"}).front(), "ReadConsoleA(in,80)");
        // Getting 5 shows that the reader used up its whole line, including the 21 digits past the
        // first 79 of a 100-digit one.
        r = GetUnsignedDec();
        EXPECT_EQ(r.value, 5u);
    }
}

TEST_F(NumberInputTest, TheOverflowMessageFollowsTheEchoedLineOnTheScreen) {
    PutText("n: ");
    sim::TypeLine("99999999999");
    SignedResult r = GetSignedDec();
    EXPECT_TRUE(r.failed);
    PutText("n: ");
    // The second prompt ends in a blank, but ScreenText leaves out blanks at the end of a line, so
    // "n:" is expected.
    EXPECT_EQ(sim::ScreenText(), "n: 99999999999\n <32-bit integer overflow>\nn:");
}

TEST_F(NumberInputTest, NumbersFromAPipeAndFromAFileWithoutAFinalLineBreak) {
    for (sim::Stream kind : {sim::Stream::Pipe, sim::Stream::File}) {
        SCOPED_TRACE(kind == sim::Stream::Pipe ? "pipe" : "file");
        StartFreshProcess();
        // Both \r\n and a bare \n end a line, and the last line has neither. The reads below must
        // follow the order of these lines; 2147483648 is one too large for the signed reader.
        sim::SetStdin(kind, "42\r\n-7\nff\n  2147483648\n12");
        EXPECT_EQ(GetUnsignedDec().value, 42u);
        EXPECT_EQ(GetSignedDec().value, -7);
        EXPECT_EQ(GetHexValue().value, 0xFFu);
        EXPECT_TRUE(GetSignedDec().failed);
        EXPECT_EQ(GetUnsignedDec().value, 12u);
        // At the end of the input: no number, and no waiting.
        SignedResult s = GetSignedDec();
        // For the signed reader the end of the input looks like an empty line, 0 without failure,
        // so a loop that waits for it to fail would not stop there.
        EXPECT_EQ(s.value, 0);
        EXPECT_FALSE(s.failed);
        EXPECT_TRUE(GetUnsignedDec().failed);
        EXPECT_TRUE(GetHexValue().failed);
        EXPECT_EQ(sim::Output(), Overflow + "\r\n");
    }
}

// --- Randomized comparison with a model of the rules --------------------------------------
//
// The model works on the text as a string: it finds the run of digits, drops leading zeros and
// compares the digits as text with the largest value, so it shares no arithmetic with the
// library. CON32_RANDOM_ROUNDS sets the number of rounds (a few thousand by default).

namespace model {

// Shared by the Unsigned and Signed models, which differ in how they judge these parts rather than
// in how they find them.
struct Parsed {
    // Also true for length 0, and when digits follow but the length covers blanks alone, as in "
    // 7" with length 2.
    bool blanksOnly;
    std::string sign;
    // Leading zeros are still included; CompareDigits drops them from its own copy.
    std::string digits;
};

// The length must not exceed the size of the text, or the skipping of blanks could index past its
// end.
Parsed Split(const std::string& text, uint32_t length) {
    Parsed p{};
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    p.blanksOnly = i == length;
    if (p.blanksOnly) return p;
    // One sign at most is taken. In "-+5" the plus sign then stops the digit loop at once, which
    // leaves digits empty and makes the signed model report an invalid integer.
    if (text[i] == '-' || text[i] == '+') p.sign = text.substr(i++, 1);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') p.digits += text[i++];
    return p;
}

// Digits without leading zeros compared with a limit written out in digits: 1, 0 or -1.
int CompareDigits(std::string digits, const std::string& limit) {
    // For zeros alone find_first_not_of returns npos, so the whole string is erased: "000" becomes
    // "", which is shorter than the limit and compares as smaller.
    digits.erase(0, digits.find_first_not_of('0') == std::string::npos
                        ? digits.size()
                        : digits.find_first_not_of('0'));
    // Without leading zeros the longer number is the larger one. Text order decides between equal
    // lengths alone, because it would put "99999" above "4294967295". The limit itself must have
    // no leading zeros.
    if (digits.size() != limit.size()) return digits.size() < limit.size() ? -1 : 1;
    return digits.compare(limit) < 0 ? -1 : digits.compare(limit) > 0 ? 1 : 0;
}

UnsignedResult Unsigned(const std::string& text, uint32_t length) {
    Parsed p = Split(text, length);
    if (p.blanksOnly) return {0, true};
    // A sign, even a plus, counts as a character that is no digit: "+7" gives 0 without failure.
    if (!p.sign.empty() || p.digits.empty()) return {0, false};
    if (CompareDigits(p.digits, "4294967295") > 0) return {0, true};
    // The comparison has to come first: stoull throws on a number too large for its type, which a
    // long run of digits can reach.
    return {static_cast<uint32_t>(std::stoull(p.digits)), false};
}

SignedResult Signed(const std::string& text, uint32_t length, std::string* message) {
    Parsed p = Split(text, length);
    // Cleared first, so that a result without an error leaves no message from an earlier call. The
    // pointer must not be null.
    message->clear();
    if (p.blanksOnly) return {0, false};
    if (p.digits.empty()) {
        *message = Invalid;
        return {0, true};
    }
    int vsMax = CompareDigits(p.digits, "2147483647");
    if (vsMax <= 0) {
        // A long long holds the value and its negation without overflow.
        long long v = std::stoll(p.digits);
        return {static_cast<int32_t>(p.sign == "-" ? -v : v), false};
    }
    // The one magnitude above the positive limit that is still valid, and just with a minus sign.
    if (p.sign == "-" && CompareDigits(p.digits, "2147483648") == 0) return {INT32_MIN, false};
    *message = Overflow;
    return {0, true};
}

UnsignedResult Hex(const std::string& line) {
    // The cut to 79 characters is made here, while callers of the other two models pass text that
    // is already cut.
    std::string text = line.substr(0, 79);
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return {0, true};
    std::string digits;
    // The cast is needed because isxdigit is undefined for negative values, and RandomText
    // produces bytes such as \x80.
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])))
        digits += text[i++];
    if (digits.size() > 8) digits = digits.substr(digits.size() - 8);
    // stoul throws on an empty string, so a line that starts with no hex digit is given its 0
    // here.
    return {digits.empty() ? 0u : static_cast<uint32_t>(std::stoul(digits, nullptr, 16)), false};
}

}  // namespace model

namespace {

int Rounds() {
    // Unset means 2000. Text that atoi reads as 0 leaves both randomized loops without a round.
    const char* v = std::getenv("CON32_RANDOM_ROUNDS");
    return v ? std::atoi(v) : 2000;
}

// Texts near the edges: blanks, signs, runs of digits around ten long, letters and the
// characters next to the digits and to 'A'..'F' in the character set.
std::string RandomText(std::mt19937& rng, bool forLine) {
    // Neighbouring pieces join into edge values: "-214748364" followed by "8" is INT32_MIN, and
    // followed by "9" is one below it. No piece may hold a zero byte or a line break, since the
    // text is passed as a C string and typed as one line.
    static const std::string pieces[] = {
        " ",    "\t",         "-",          "+",          "0",          "00",          "1",
        "2",    "4294967295", "4294967296", "2147483647", "2147483648", "-2147483648", "-214748364",
        "8",    "9",          "99999",      "a",          "f",          "F",           "g",
        "G",    "x",          ":",          "@",          "/",          "`",           "\x80",
        "\xff", "3",          "7",          "5",          "Z",
    };
    std::string s;
    // Twelve pieces of up to 11 characters make lines of up to 132, past the cut at 79. A count of
    // 0 gives the empty text.
    int count = std::uniform_int_distribution<int>(0, forLine ? 12 : 6)(rng);
    for (int i = 0; i < count; ++i)
        s += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
    return s;
}

}  // namespace

TEST_F(NumberInputTest, ParsersAgreeWithTheModelOnRandomTexts) {
    // The fixed seed lets a failing round be repeated. The distributions may differ between
    // standard libraries, so the texts can too.
    std::mt19937 rng(20240607);
    for (int round = 0; round < Rounds() * 5; ++round) {
        std::string text = RandomText(rng, false);
        // Drawn from 0 to the full size, so the length can end among the blanks or inside the
        // digits.
        uint32_t length =
            std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(text.size()))(rng);
        SCOPED_TRACE("round " + std::to_string(round) + ": \"" + text + "\" length " +
                     std::to_string(length));
        UnsignedResult u = ParseUnsignedDec(text.c_str(), length),
                       mu = model::Unsigned(text, length);
        ASSERT_EQ(u.value, mu.value);
        ASSERT_EQ(u.failed, mu.failed);

        // The rounds share one process and the writes pile up, so the comparison below starts from
        // this count.
        size_t written = sim::Writes().size();
        std::string message;
        SignedResult s = ParseSignedDec(text.c_str(), length),
                     ms = model::Signed(text, length, &message);
        ASSERT_EQ(s.value, ms.value);
        ASSERT_EQ(s.failed, ms.failed);
        // Both iterators must belong to one list, so Writes() has to return a reference and not a
        // copy.
        ASSERT_EQ(Lines(sim::Writes().begin() + written, sim::Writes().end()), Message(message));
    }
}

TEST_F(NumberInputTest, TypedNumbersAgreeWithTheModelOnRandomLines) {
    std::mt19937 rng(7);
    for (int round = 0; round < Rounds(); ++round) {
        std::string line = RandomText(rng, true);
        SCOPED_TRACE("round " + std::to_string(round) + ": \"" + line + "\"");
        std::string cut = line.substr(0, 79);
        uint32_t length = static_cast<uint32_t>(cut.size());
        // Counted before the three readers run, so the last check also fails if the hexadecimal or
        // unsigned reader writes something.
        size_t written = sim::Writes().size();
        // Typed three times, one line for each reader below.
        sim::TypeLine(line);
        sim::TypeLine(line);
        sim::TypeLine(line);
        // The model gets the uncut line because it makes the cut itself.
        UnsignedResult h = GetHexValue(), mh = model::Hex(line);
        ASSERT_EQ(h.value, mh.value);
        ASSERT_EQ(h.failed, mh.failed);
        UnsignedResult u = GetUnsignedDec(), mu = model::Unsigned(cut, length);
        ASSERT_EQ(u.value, mu.value);
        ASSERT_EQ(u.failed, mu.failed);
        std::string message;
        SignedResult s = GetSignedDec(), ms = model::Signed(cut, length, &message);
        ASSERT_EQ(s.value, ms.value);
        ASSERT_EQ(s.failed, ms.failed);
        ASSERT_EQ(Lines(sim::Writes().begin() + written, sim::Writes().end()), Message(message));
    }
}
