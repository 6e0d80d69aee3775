/*
 * Hashes the bytes in one call and converts the hex digits to text.
 */
#include "support/bytes_hash.h"

#include <QCryptographicHash>

namespace tavrin {

QString sha256Hex(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace tavrin
