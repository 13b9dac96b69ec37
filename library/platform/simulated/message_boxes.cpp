// The simulated message boxes: each answered as the test's script says, in order; without an
// answer a box fails as one that cannot be shown.
#include "platform/simulated/state.h"

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    if (Call("MessageBoxA", QuoteText(text) + "," + QuoteText(caption) + "," + Hex(style)))
        return 0;
    auto& answers = M().boxes.answers;
    if (answers.empty()) return 0;
    uint32_t answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

void AnswerMessageBoxes(std::vector<uint32_t> answers) {
    M().boxes.answers.assign(answers.begin(), answers.end());
}

}  // namespace sim
