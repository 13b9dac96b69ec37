// Screen control: clearing the buffer, the cursor, colours and the buffer's size. These talk to
// the console directly, not through PutText. On an output that is not a console there is no
// screen: ClearConsole does nothing, and the queries answer as for an empty light-grey screen.
#include "console/console_handles.h"

namespace con32 {
namespace {

constexpr uint32_t RowLimit = 512;

// ClearConsole's working storage. Its rows of blanks and of the current attribute are filled at
// each clear: zero-filled storage costs a program file nothing, a stored row of blanks 512 bytes.
char BlankRow[RowLimit];
uint16_t AttributeRow[RowLimit];
uint32_t ClearWidth;
platform::Coord ClearPosition;
uint32_t CellsWritten;

// MoveCursor's position record.
platform::Coord CursorPosition;

// The screen buffer's record; a failed query leaves what an empty light-grey screen reports.
platform::ScreenBufferInfo QueryScreen() {
    platform::ScreenBufferInfo info{{0, 0}, {0, 0}, 0x0007};
    if (ConsoleHandles.outputIsConsole)
        platform::GetConsoleScreenBufferInfo(ConsoleHandles.output, &info);
    return info;
}

}  // namespace

extern "C" void ClearConsole() {
    EnsureConsoleReady();
    if (!ConsoleHandles.outputIsConsole) return;
    platform::ScreenBufferInfo info = QueryScreen();
    ClearWidth = static_cast<uint16_t>(info.size.x);
    if (ClearWidth > RowLimit) ClearWidth = RowLimit;
    for (uint32_t i = 0; i < ClearWidth; ++i) {
        BlankRow[i] = ' ';
        AttributeRow[i] = info.attributes;
    }
    uint16_t rows = static_cast<uint16_t>(info.size.y);
    ClearPosition.x = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        ClearPosition.y = static_cast<int16_t>(row);
        platform::WriteConsoleOutputCharacterA(ConsoleHandles.output, BlankRow, ClearWidth,
                                               ClearPosition, &CellsWritten);
        platform::WriteConsoleOutputAttribute(ConsoleHandles.output, AttributeRow, ClearWidth,
                                              ClearPosition, &CellsWritten);
    }
    ClearPosition.y = 0;
    platform::SetConsoleCursorPosition(ConsoleHandles.output, platform::Coord{0, 0});
}

extern "C" void MoveCursor(uint8_t row, uint8_t column) {
    EnsureConsoleReady();
    CursorPosition.x = column;
    CursorPosition.y = row;
    platform::SetConsoleCursorPosition(ConsoleHandles.output, CursorPosition);
}

extern "C" void SetTextAttr(uint16_t attr) {
    EnsureConsoleReady();
    platform::SetConsoleTextAttribute(ConsoleHandles.output, attr);
}

extern "C" uint16_t GetTextAttr() {
    EnsureConsoleReady();
    return QueryScreen().attributes;
}

extern "C" BufferSize GetBufferSize() {
    EnsureConsoleReady();
    platform::ScreenBufferInfo info = QueryScreen();
    return BufferSize{static_cast<uint16_t>(info.size.x), static_cast<uint16_t>(info.size.y)};
}

}  // namespace con32
