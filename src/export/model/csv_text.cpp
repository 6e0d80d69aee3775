/*
 * Turns rows of cells into CSV text and names the file a calculator table is saved under. Each
 * cell is first guarded against being run as a formula, then quoted if needed, and appended to one
 * growing string.
 */
#include "export/model/csv_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavrin {

namespace {

// What toStringAsFixed writes: "-12.50", "NaN", "-Infinity", "-1e+21".
bool isWrittenNumber(const QString &cell) {
  // Anchored at both ends, so "-12.50" passes while "-1+2" does not. Being static, the pattern is
  // built once.
  static const QRegularExpression number(
      QStringLiteral("^-?(\\d+(\\.\\d+)?(e[+-]\\d+)?|NaN|Infinity)$"));
  return number.match(cell).hasMatch();
}

bool startsFormula(const QString &cell) {
  if (cell.isEmpty())
    return false;
  const QChar first = cell.front();
  return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
         first == u'\r';
}

bool needsQuotes(const QString &cell) {
  if (cell.startsWith(u' ') || cell.endsWith(u' '))
    return true;
  return std::any_of(cell.begin(), cell.end(),
                     [](QChar c) { return c == u',' || c == u'"' || c == u'\n' || c == u'\r'; });
}

void appendCell(QString &out, const QString &cell) {
  // The guard comes before quoting so that the apostrophe lands inside the quotes: =A1,B1 becomes
  // "'=A1,B1", while -12.50 stays bare because it is a written number.
  const QString guarded = startsFormula(cell) && !isWrittenNumber(cell) ? u'\'' + cell : cell;
  if (!needsQuotes(guarded)) {
    out += guarded;
    return;
  }
  out += u'"';
  for (QChar c : guarded) {
    if (c == u'"')
      out += u'"';
    out += c;
  }
  out += u'"';
}

} // namespace

QString encodeCsv(const std::vector<CsvRow> &rows) {
  QString out;
  // 48 characters a row is only a starting capacity; longer rows still fit.
  out.reserve(static_cast<qsizetype>(rows.size()) * 48);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0)
      out += QLatin1String("\r\n");
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0)
        out += u',';
      appendCell(out, rows[r][c]);
    }
  }
  return out;
}

QString csvFileText(const std::vector<CsvRow> &rows) { return QChar(0xFEFF) + encodeCsv(rows); }

CalculatorCsvFile calculatorCsvFile(CalculatorMode mode) {
  if (mode == CalculatorMode::volume)
    return {QStringLiteral("Save Volume Export"), QStringLiteral("volume_export.csv")};
  return {QStringLiteral("Save Calculator Export"), QStringLiteral("calculator_export.csv")};
}

} // namespace tavrin
