// The CSV text of the calculator exports: cells joined by ",", rows by CR LF, no break after the
// last row; a file's content has the byte-order mark in front.
#pragma once

#include "domain/calculator_doc.h"

#include <QString>

#include <vector>

namespace tavrin {

using CsvRow = std::vector<QString>;

// A cell is quoted (inner quotes doubled) when it holds a comma, a quote, CR or LF, or begins or
// ends with a space. A cell that a spreadsheet would run as a formula (leading =, +, -, @, tab or
// CR) gets a leading apostrophe first, unless it is a number as the exports write them.
QString encodeCsv(const std::vector<CsvRow> &rows);
// The content of a CSV file: U+FEFF, so spreadsheets read it as UTF-8, then encodeCsv.
QString csvFileText(const std::vector<CsvRow> &rows);

// The save dialog's title and the suggested name of a calculator table's CSV file.
struct CalculatorCsvFile {
  QString dialogTitle;
  QString fileName;
};
CalculatorCsvFile calculatorCsvFile(CalculatorMode mode);

} // namespace tavrin
