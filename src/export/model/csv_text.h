// The CSV text of the calculator exports: cells joined by ",", rows by CR LF, no break after the
// last row; a file's content has the byte-order mark in front.
#pragma once

#include "domain/calculator_doc.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace tavrin {

using CsvRow = std::vector<QString>;

// A sheet's columns in order, each a header and the field of the sheet's line it shows: the
// header row and every row come from the one list.
template <typename Line, std::size_t N>
using CsvColumns = std::array<std::pair<const char *, QString Line::*>, N>;

template <typename Line, std::size_t N> CsvRow csvHeader(const CsvColumns<Line, N> &columns) {
  CsvRow row;
  for (const auto &[header, field] : columns)
    row.push_back(QString::fromUtf8(header));
  return row;
}

template <typename Line, std::size_t N>
CsvRow csvRow(const CsvColumns<Line, N> &columns, const Line &line) {
  CsvRow row;
  for (const auto &[header, field] : columns)
    row.push_back(line.*field);
  return row;
}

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
