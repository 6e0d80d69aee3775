// Digests of byte strings.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavrin {

// SHA-256 of `bytes` as 64 lower-case hex digits.
QString sha256Hex(const QByteArray &bytes);

} // namespace tavrin
