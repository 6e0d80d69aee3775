#include "support/key_writer.h"

#include <QHash>

namespace tavrin {

KeyDigest keyDigestOf(std::string_view key) {
  // Two 64-bit hashes under unrelated seeds; Qt's byte hash runs on the CPU's AES unit where
  // there is one, far faster than a cryptographic digest over megabytes of outlines.
  return {qHashBits(key.data(), key.size(), 0x9E3779B97F4A7C15u),
          qHashBits(key.data(), key.size(), 0xC2B2AE3D27D4EB4Fu)};
}

QString keyDigest(std::string_view key) {
  const KeyDigest digest = keyDigestOf(key);
  const quint64 halves[2] = {digest.low, digest.high};
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char *>(halves), sizeof(halves)).toHex());
}

} // namespace tavrin
