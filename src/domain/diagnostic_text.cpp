/*
 * Formats typed values as named fields and joins them into one line of text. Each typed overload
 * turns its value into text and passes it on to the QString overload, the one place where the
 * field list grows, so fields appear in call order.
 */
#include "domain/diagnostic_text.h"

#include "support/number_format.h"

namespace tavrin {

namespace {

QString pointText(const QPointF &p) {
  return QStringLiteral("(%1, %2)")
      .arg(QString::fromStdString(doubleToString(p.x())),
           QString::fromStdString(doubleToString(p.y())));
}

} // namespace

// Names are decoded as Latin-1, whereas plain C string values are decoded as UTF-8.
DiagnosticText &DiagnosticText::field(const char *name, const QString &value) {
  m_fields << QString::fromLatin1(name) + QStringLiteral(": ") + value;
  return *this;
}

// Needed because a C string would otherwise convert to bool before QString; the bool overload,
// which passes "true" or "false", would then call itself endlessly.
DiagnosticText &DiagnosticText::field(const char *name, const char *value) {
  return field(name, QString::fromUtf8(value));
}

DiagnosticText &DiagnosticText::field(const char *name, int64_t value) {
  return field(name, QString::number(value));
}

DiagnosticText &DiagnosticText::field(const char *name, double value) {
  return field(name, QString::fromStdString(doubleToString(value)));
}

DiagnosticText &DiagnosticText::field(const char *name, bool value) {
  return field(name, value ? "true" : "false");
}

DiagnosticText &DiagnosticText::field(const char *name, const QPointF &value) {
  return field(name, pointText(value));
}

DiagnosticText &DiagnosticText::field(const char *name, const DateTime &value) {
  return field(name, QString::fromStdString(value.toIso8601String()));
}

// An empty list prints as [].
DiagnosticText &DiagnosticText::field(const char *name, const std::vector<QPointF> &points) {
  QStringList texts;
  for (const QPointF &p : points)
    texts << pointText(p);
  return field(name, QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

QString DiagnosticText::text() const {
  return m_typeName + QLatin1Char('(') + m_fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tavrin
