// Memory dump: a run of memory in hexadecimal, as 32-bit, 16-bit or 8-bit units.
#include "console/console_handles.h"

namespace con32 {

namespace {
// A unit that cannot be read shows as question marks of its width instead of faulting.
const char UnreadableByte[] = "??";
const char UnreadableWord[] = "????";
const char UnreadableDword[] = "????????";

// Bytes 16 to a line; 16-bit and 32-bit units run on one line that the console wraps.
constexpr uint32_t BytesPerLine = 16;

bool CanRead(uintptr_t address, uint32_t size) {
    return platform::IsReadable(reinterpret_cast<const void*>(address), size);
}

uint8_t ByteAt(uintptr_t address) { return *reinterpret_cast<const uint8_t*>(address); }

// Little-endian, a byte at a time: the unit need not be aligned.
uint32_t DwordAt(uintptr_t address) {
    return ByteAt(address) | ByteAt(address + 1) << 8 | ByteAt(address + 2) << 16 |
           static_cast<uint32_t>(ByteAt(address + 3)) << 24;
}
}  // namespace

extern "C" void ShowMemory(const void* firstAddress, uint32_t unitCount, uint32_t unitSize) {
    uintptr_t address = reinterpret_cast<uintptr_t>(firstAddress);
    PutText("\r\nDump of offset ");
    PutHex(static_cast<uint32_t>(address));
    PutNewLine();
    PutText("-------------------------------\r\n");

    if (unitSize == 4) {
        for (uint32_t i = 0; i < unitCount; ++i, address += 4) {
            if (CanRead(address, 4)) PutHex(DwordAt(address));
            else PutText(UnreadableDword);
            PutText("  ");
        }
    } else if (unitSize == 2) {
        for (uint32_t i = 0; i < unitCount; ++i, address += 2) {
            if (CanRead(address, 2)) {
                PutHexByte(ByteAt(address + 1));
                PutHexByte(ByteAt(address));
            } else {
                PutText(UnreadableWord);
            }
            PutText(" ");
        }
    } else {
        for (uint32_t i = 0; i < unitCount; ++i, ++address) {
            if (CanRead(address, 1)) PutHexByte(ByteAt(address));
            else PutText(UnreadableByte);
            PutText(" ");
            if ((i + 1) % BytesPerLine == 0) PutNewLine();
        }
    }
    PutNewLine();
}

}  // namespace con32
