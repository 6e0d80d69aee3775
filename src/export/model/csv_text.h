// The CSV text of the calculator exports: cells joined by ",", rows by CR LF, no break after the
// last row. The caller puts the byte-order mark in front when it writes a file.
#pragma once

#include <QString>

#include <vector>

namespace tavrin {

using CsvRow = std::vector<QString>;

// A cell is quoted (inner quotes doubled) when it holds a comma, a quote, CR or LF, or begins or
// ends with a space. A cell that a spreadsheet would run as a formula (leading =, +, -, @, tab or
// CR) gets a leading apostrophe first, unless it is a number as the exports write them.
QString encodeCsv(const std::vector<CsvRow> &rows);

} // namespace tavrin
