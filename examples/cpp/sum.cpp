// Asks for two signed numbers, then shows their sum in decimal and in binary and the two
// numbers as they lie in memory.
#include <con32.h>

namespace {

// Asks again until the line holds a number; GetSignedDec itself says what was wrong with it.
// An empty line, or the end of piped input, counts as 0.
int32_t AskSigned(const char* prompt) {
    for (;;) {
        PutText(prompt);
        SignedResult answer = GetSignedDec();
        if (!answer.failed) return answer.value;
    }
}

}  // namespace

int main() {
    int32_t numbers[2];
    numbers[0] = AskSigned("First number: ");
    numbers[1] = AskSigned("Second number: ");

    // Added as the processor adds them: a sum beyond 32 bits wraps around.
    int32_t sum =
        static_cast<int32_t>(static_cast<uint32_t>(numbers[0]) + static_cast<uint32_t>(numbers[1]));
    PutText("Sum: ");
    PutSigned(sum);
    PutNewLine();
    PutText("Its bits: ");
    PutBinary(static_cast<uint32_t>(sum));
    PutNewLine();

    ShowMemory(numbers, 2, 4);
    return 0;
}
