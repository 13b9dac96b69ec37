// Shows the message boxes one after another for tests/dialogs/dialogs.sh, which answers each as a
// user would; writes what the questions returned to dialog_results.txt and exits with the
// number of wrong answers.
//   box 1: notice, no caption (shown as " "), answered OK
//   box 2: question, no caption (" "), answered Yes: 6
//   box 3: question, empty caption, answered No: 7
//   box 4: notice captioned "con32 notice", answered OK
#include <cstdio>

#include "con32.h"

int main() {
    std::FILE* results = std::fopen("dialog_results.txt", "w");
    if (!results) return 100;
    int wrong = 0;
    DialogNotify("A notice without a caption.", nullptr);
    std::fprintf(results, "notice closed\n");
    std::fflush(results);
    uint32_t yes = DialogAskYesNo("Answer Yes, please.", nullptr);
    std::fprintf(results, "%s yes: %u\n", yes == 6 ? "PASS" : "FAIL", yes);
    std::fflush(results);
    uint32_t no = DialogAskYesNo("Answer No, please.", "");
    std::fprintf(results, "%s no: %u\n", no == 7 ? "PASS" : "FAIL", no);
    std::fflush(results);
    DialogNotify("A notice with a caption.", "con32 notice");
    std::fprintf(results, "notice closed\n");
    wrong = (yes != 6) + (no != 7);
    std::fprintf(results, "%d wrong\n", wrong);
    std::fclose(results);
    return wrong;
}
