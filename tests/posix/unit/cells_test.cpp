// The port's cell model (the model's, platform/model/cells.h): processed output as a Windows
// console shows it, against the table that the simulator is held to as well, in the port's own
// storage of cells.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/terminal_screen.h"
#include "tests/shared/processed_output.h"

namespace {

using namespace con32;

posix::Cell Storage[posix::StoredRows][posix::StoredColumns];

TEST(CellModel, ProcessedOutputShowsWhatTheSharedCasesSay) {
    // The model alone: what it would send the terminal is not looked at here.
    model::Unseen drawing;
    for (const processed_output::Case& c : processed_output::Cases) {
        SCOPED_TRACE(c.name);
        posix::CellModel cells(&Storage[0][0], posix::StoredColumns, posix::StoredRows);
        cells.Fill(posix::Cell{' ', platform::DefaultAttribute, false});
        cells.columns = c.columns;
        cells.rows = c.rows;
        for (const processed_output::Piece& piece : c.pieces) {
            if (!piece.text) break;
            cells.attribute = processed_output::AttributeOf(piece.colour);
            size_t n = std::strlen(piece.text);
            for (size_t i = 0; i < n; ++i)
                cells.Put(static_cast<uint8_t>(piece.text[i]),
                          i + 1 < n ? static_cast<uint8_t>(piece.text[i + 1]) : -1, drawing);
        }
        auto charAt = [&](int x, int y) { return static_cast<char>(cells.At(x, y)->character); };
        auto attributeAt = [&](int x, int y) { return cells.At(x, y)->attribute; };
        EXPECT_EQ(processed_output::Shown(c.columns, c.rows, charAt, attributeAt,
                                          cells.cursorColumn, cells.cursorRow),
                  processed_output::Expected(c));
    }
}

}  // namespace
