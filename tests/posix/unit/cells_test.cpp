// The port's cell model: processed output as a Windows console shows it, against the table that
// the simulator is held to as well.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/screen.h"
#include "tests/shared/processed_output.h"

namespace {

using namespace con32;

// The model alone: what it would send the terminal is not looked at here.
class NoTerminal final : public posix::Drawing {
public:
    void Glyph(uint8_t, uint16_t) override {}
    void NewRow(uint16_t) override {}
    void Return(bool) override {}
    void Back() override {}
    void Bell() override {}
};

posix::CellModel::Rows Storage;

TEST(CellModel, ProcessedOutputShowsWhatTheSharedCasesSay) {
    NoTerminal drawing;
    for (const processed_output::Case& c : processed_output::Cases) {
        SCOPED_TRACE(c.name);
        posix::CellModel model(Storage);
        model.Forget();
        model.columns = c.columns;
        model.rows = c.rows;
        for (const processed_output::Piece& piece : c.pieces) {
            if (!piece.text) break;
            model.attribute = processed_output::AttributeOf(piece.colour);
            size_t n = std::strlen(piece.text);
            for (size_t i = 0; i < n; ++i)
                model.Put(static_cast<uint8_t>(piece.text[i]),
                          i + 1 < n ? static_cast<uint8_t>(piece.text[i + 1]) : -1, drawing);
        }
        auto charAt = [&](int x, int y) { return static_cast<char>(model.At(x, y)->character); };
        auto attributeAt = [&](int x, int y) { return model.At(x, y)->attribute; };
        EXPECT_EQ(processed_output::Shown(c.columns, c.rows, charAt, attributeAt,
                                          model.cursorColumn, model.cursorRow),
                  processed_output::Expected(c));
    }
}

}  // namespace
