/*
 * Pins the exact text encodeCsv writes, first cell by cell and then for whole rows. Two rules act
 * on a cell: text that a spreadsheet could take for a formula gets a leading apostrophe, and cells
 * with commas, quotes, line breaks or outer spaces are quoted. Rows are then joined into one text.
 */
#include "export/model/csv_text.h"

#include "support/number_format.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

struct CellCase {
  const char *name;
  QString cell;
  QString written;
};

class CsvCell : public testing::TestWithParam<CellCase> {};

// One row with one cell, so the output is the cell alone, without separators or a line break.
TEST_P(CsvCell, IsWrittenExactly) { EXPECT_EQ(encodeCsv({{GetParam().cell}}), GetParam().written); }

QString fixed2(double value) { return QString::fromStdString(toStringAsFixed(value, 2)); }

// The apostrophe goes in before the quoting, so it ends up inside the quotes. A leading minus is
// left alone only when the whole cell is a number: -12.50 stays as it is, while -12.50x gets the
// apostrophe.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvCell,
    testing::Values(
        CellCase{"plain", "Slab", "Slab"}, CellCase{"empty", "", ""},
        CellCase{"comma", "a,b", "\"a,b\""}, CellCase{"quote", "6\" pipe", "\"6\"\" pipe\""},
        CellCase{"carriage_return", "a\rb", "\"a\rb\""}, CellCase{"line_feed", "a\nb", "\"a\nb\""},
        CellCase{"leading_space", " a", "\" a\""}, CellCase{"trailing_space", "a ", "\"a \""},
        CellCase{"inner_space", "a b", "a b"}, CellCase{"formula", "=1+1", "'=1+1"},
        CellCase{"formula_with_quotes", "=HYPERLINK(\"http://x\",\"y\")",
                 "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        CellCase{"plus", "+cmd", "'+cmd"}, CellCase{"at", "@SUM(A1)", "'@SUM(A1)"},
        CellCase{"tab", "\tx", "'\tx"}, CellCase{"leading_carriage_return", "\rx", "\"'\rx\""},
        CellCase{"minus_text", "-x", "'-x"}, CellCase{"lone_minus", "-", "'-"},
        CellCase{"negative_amount", fixed2(-12.5), "-12.50"},
        CellCase{"negative_whole", "-3", "-3"}, CellCase{"nan", fixed2(std::nan("")), "NaN"},
        CellCase{"negative_infinity", fixed2(-INFINITY), "-Infinity"},
        CellCase{"huge", fixed2(1e21), "1e+21"},
        CellCase{"negative_huge", fixed2(-1.5e21), "-1.5e+21"},
        CellCase{"number_then_text", "-12.50x", "'-12.50x"}, CellCase{"unicode", "m²", "m²"},
        CellCase{"tree", "  └─ Total perimeter", "\"  └─ Total perimeter\""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CsvText, RowsJoinWithCrLfAndNoFinalBreak) {
  // Empty cells keep their commas, so each row still shows its full number of columns.
  EXPECT_EQ(encodeCsv({{"a", "b", ""}, {"", "c,d", "e"}}), "a,b,\r\n,\"c,d\",e");
  EXPECT_EQ(encodeCsv({}), "");
}

} // namespace
