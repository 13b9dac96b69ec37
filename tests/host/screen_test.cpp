// Screen control against the simulated console.
#include "fixture.h"
#include "tests/shared/processed_output.h"

using ScreenTest = SimTest;

namespace {
// The rows that ClearConsole wrote, as "characters,attributes" pairs of counts, in call order.
void ExpectRowByRowClear(int rows, int width) {
    Lines calls = sim::CallsNamed({"WriteConsoleOutputCharacterA", "WriteConsoleOutputAttribute",
                                   "SetConsoleCursorPosition"});
    // Two writes for a row and one cursor move at the end, so 300 rows make 601 calls. The
    // assertion guards the indexing below, but it returns from this helper alone and the calling
    // test goes on.
    ASSERT_EQ(calls.size(), static_cast<size_t>(2 * rows + 1));
    for (int row = 0; row < rows; ++row) {
        // The end of the recorded call: count, column, row. For row 5 of an 80-column screen it is
        // "80,0,5)".
        std::string at = std::to_string(width) + ",0," + std::to_string(row) + ")";
        EXPECT_EQ(calls[2 * row], "WriteConsoleOutputCharacterA(out," + at);
        EXPECT_EQ(calls[2 * row + 1], "WriteConsoleOutputAttribute(out," + at);
    }
    EXPECT_EQ(calls.back(), "SetConsoleCursorPosition(out,0,0)");
}
}  // namespace

TEST_F(ScreenTest, ClearWritesEveryRowOfTheWholeBufferThenHomesTheCursor) {
    sim::SetScreenSize(80, 300);  // a buffer taller than any window
    // Character and attribute both differ from what clearing leaves, so a missed cell would show.
    sim::FillScreen('x', 0x4F);
    PutText("abc");
    ClearConsole();
    ExpectRowByRowClear(300, 80);
    EXPECT_EQ(sim::ScreenText(), "");
    // The last cell of the last row, which a clear that stopped short would leave at 0x4F.
    EXPECT_EQ(sim::CellAttr(79, 299), 0x07);
    EXPECT_EQ(sim::Cursor().x, 0);
    EXPECT_EQ(sim::Cursor().y, 0);
}

TEST_F(ScreenTest, ClearCoversAtMost512ColumnsOfEachRow) {
    // One width exactly at the limit and one above it; both must give writes of 512 cells.
    for (int width : {512, 600}) {
        StartFreshProcess();
        sim::SetScreenSize(width, 4);
        sim::FillScreen('x', 0x4F);
        ClearConsole();
        ExpectRowByRowClear(4, 512);
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(sim::CellChar(511, row), ' ');
            EXPECT_EQ(sim::CellAttr(511, row), 0x07);
            if (width > 512) {
                // Column 512 is the first one past the limit. In the wide buffer the columns 512
                // to 599 keep their old contents.
                EXPECT_EQ(sim::CellChar(512, row), 'x');
                EXPECT_EQ(sim::CellAttr(width - 1, row), 0x4F);
            }
        }
    }
}

TEST_F(ScreenTest, ClearPaintsWithTheCurrentAttributeAndStartsAtRowZeroEachTime) {
    SetTextAttr(0x001E);
    ClearConsole();
    PutText("x");
    ClearConsole();
    EXPECT_EQ(GetTextAttr(), 0x001E);
    // First, middle and last row and column of the 80 by 25 screen.
    for (int row : {0, 12, 24})
        for (int column : {0, 40, 79}) EXPECT_EQ(sim::CellAttr(column, row), 0x1E);
    Lines writes = sim::CallsNamed({"WriteConsoleOutputCharacterA"});
    // The first clear takes the entries 0 to 24, so entry 25 is the first row of the second clear.
    EXPECT_EQ(writes[25], "WriteConsoleOutputCharacterA(out,80,0,0)");
}

TEST_F(ScreenTest, CursorAttributeAndSizeCallsPassTheirValues) {
    // The row comes first here, while the console call takes the column first: row 5 and column 10
    // are passed on as 10,5.
    MoveCursor(5, 10);
    EXPECT_EQ(sim::Cursor().x, 10);
    EXPECT_EQ(sim::Cursor().y, 5);
    MoveCursor(255, 255);  // outside the buffer: passed on unchanged, the cursor stays
    SetTextAttr(0xABCD);
    EXPECT_EQ(GetTextAttr(), 0xABCD);  // all 16 bits, both ways
    EXPECT_EQ(sim::CallsNamed({"SetConsoleCursorPosition", "SetConsoleTextAttribute"}),
              (Lines{"SetConsoleCursorPosition(out,10,5)", "SetConsoleCursorPosition(out,255,255)",
                     "SetConsoleTextAttribute(out,0xABCD)"}));
    EXPECT_EQ(sim::Cursor().x, 10);
    // Both numbers of the size have to arrive whole; 9001 would not fit into a byte.
    sim::SetScreenSize(120, 9001);
    BufferSize size = GetBufferSize();
    EXPECT_EQ(size.columns, 120);
    EXPECT_EQ(size.rows, 9001);
}

TEST_F(ScreenTest, FirstScreenOperationObtainsTheHandlesForLaterOutput) {
    ClearConsole();
    PutText("x");
    EXPECT_EQ(sim::CallCount("GetStdHandle"), 2);
}

TEST_F(ScreenTest, OutputThatIsNoConsoleHasNoScreen) {
    sim::SetStdout(sim::Stream::File);
    ClearConsole();
    // With no console to ask, a fixed default attribute is returned, while the size is reported as
    // 0 by 0.
    EXPECT_EQ(GetTextAttr(), 0x0007);
    BufferSize size = GetBufferSize();
    EXPECT_EQ(size.columns, 0);
    EXPECT_EQ(size.rows, 0);
    // The console is not even queried, so the values above do not come from a failed call.
    EXPECT_EQ(sim::CallCount("GetConsoleScreenBufferInfo"), 0);
    EXPECT_EQ(sim::CallCount("WriteConsoleOutputCharacterA"), 0);
}

// The simulator's processed output against the table that the POSIX port's cell model is held
// to as well.
TEST_F(ScreenTest, ProcessedOutputShowsWhatTheSharedCasesSay) {
    for (const processed_output::Case& c : processed_output::Cases) {
        SCOPED_TRACE(c.name);
        StartFreshProcess();
        sim::SetScreenSize(c.columns, c.rows);
        for (const processed_output::Piece& piece : c.pieces) {
            // A null text marks the end of the pieces in use.
            if (!piece.text) break;
            uint32_t written = 0;
            // The attribute is set before each piece, because a write uses the one that is
            // current. The platform functions are called directly, so this tests the simulator and
            // not the library's output functions.
            platform::SetConsoleTextAttribute(sim::StdoutHandle(),
                                              processed_output::AttributeOf(piece.colour));
            platform::WriteConsoleA(sim::StdoutHandle(), piece.text,
                                    static_cast<uint32_t>(std::strlen(piece.text)), &written);
        }
        platform::Coord cursor = sim::Cursor();
        // The cell readers are passed as functions, so the shared code can build its picture
        // without knowing the simulator.
        EXPECT_EQ(processed_output::Shown(c.columns, c.rows, sim::CellChar, sim::CellAttr, cursor.x,
                                          cursor.y),
                  processed_output::Expected(c));
    }
}
