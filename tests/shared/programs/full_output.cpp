// Output redirected to a full disk (the scenario's /dev/full): PutText fails, leaving the code a
// full disk has on Windows, ERROR_DISK_FULL (112), in both builds. The program notes the code in
// full_output.txt, as the last error tells it.
#include <cstdio>

#include "con32.h"
#include "platform/platform.h"

int main() {
    PutText("hello, a full disk");
    uint32_t error = con32::platform::GetLastError();
    FILE* notes = std::fopen("full_output.txt", "wb");
    if (!notes) return 1;
    std::fprintf(notes, "PutText: error %u\r\n", static_cast<unsigned>(error));
    std::fclose(notes);
    return 0;
}
