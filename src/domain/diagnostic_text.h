// Builder of the "Type(name: value, ...)" texts that records print for diagnostics.
#pragma once

#include "support/date_time.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// Collects fields through chained calls, each returning the same builder, until the final text is
// requested. Overload choice decides how a value prints, so a new value type needs its own
// overload, which optional values of that type then use as well.
class DiagnosticText {
public:
  explicit DiagnosticText(const char *typeName) : m_typeName(QString::fromLatin1(typeName)) {}

  DiagnosticText &field(const char *name, const QString &value);
  DiagnosticText &field(const char *name, const char *value);
  DiagnosticText &field(const char *name, int64_t value);
  // Without this overload a plain int would be ambiguous, as its conversions to int64_t, double
  // and bool rank equally.
  DiagnosticText &field(const char *name, int value) { return field(name, int64_t{value}); }
  DiagnosticText &field(const char *name, double value);
  DiagnosticText &field(const char *name, bool value);
  DiagnosticText &field(const char *name, const QPointF &value);
  DiagnosticText &field(const char *name, const DateTime &value);
  DiagnosticText &field(const char *name, const std::vector<QPointF> &points);
  // An absent value prints as null.
  template <typename T> DiagnosticText &field(const char *name, const std::optional<T> &value) {
    return value ? field(name, *value) : field(name, "null");
  }

  // Leaves the fields in place, so more can be added afterwards; with none the result is "Type()".
  QString text() const;

private:
  QString m_typeName;
  QStringList m_fields;
};

} // namespace tavrin
