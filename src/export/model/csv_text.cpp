#include "export/model/csv_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavrin {

namespace {

// What toStringAsFixed writes: "-12.50", "NaN", "-Infinity", "-1e+21".
bool isWrittenNumber(const QString &cell) {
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

QString encodeCell(QString cell) {
  if (startsFormula(cell) && !isWrittenNumber(cell))
    cell.prepend(u'\'');
  const bool quote = cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') ||
                     cell.contains(u'\r') || cell.startsWith(u' ') || cell.endsWith(u' ');
  if (!quote)
    return cell;
  cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + cell + u'"';
}

} // namespace

QString encodeCsv(const std::vector<CsvRow> &rows) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(rows.size()));
  for (const CsvRow &row : rows) {
    QStringList cells;
    cells.reserve(static_cast<qsizetype>(row.size()));
    for (const QString &cell : row)
      cells.push_back(encodeCell(cell));
    lines.push_back(cells.join(u','));
  }
  return lines.join(QStringLiteral("\r\n"));
}

} // namespace tavrin
