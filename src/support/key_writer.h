// Values written as raw bytes into a key, so that two keys are equal exactly when the values
// written were (doubles by their bits): a cheap stand-in for comparing or hashing the values
// themselves. Variable-length values carry their length, so neighbours cannot run together.
#pragma once

#include <QPointF>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavrin {

class KeyWriter {
public:
  // Appends to `key`.
  explicit KeyWriter(std::string &key) : m_key(key) {}

  void reserve(size_t more) { m_key.reserve(m_key.size() + more); }
  template <typename T> void put(const T &value) {
    static_assert(std::is_trivially_copyable_v<T>);
    m_key.append(reinterpret_cast<const char *>(&value), sizeof(T));
  }
  template <typename T> void putOptional(const std::optional<T> &value) {
    put(value.has_value());
    put(value.value_or(T{}));
  }
  // Room for `size` more bytes, to be written in place.
  char *grow(size_t size) {
    m_key.resize(m_key.size() + size);
    return m_key.data() + m_key.size() - size;
  }
  void putText(const QString &text) {
    put(text.size());
    m_key.append(reinterpret_cast<const char *>(text.utf16()), text.size() * sizeof(char16_t));
  }
  void putPoints(const std::vector<QPointF> &points) {
    static_assert(sizeof(QPointF) == 2 * sizeof(double), "a point is two doubles, unpadded");
    put(points.size());
    m_key.append(reinterpret_cast<const char *>(points.data()), points.size() * sizeof(QPointF));
  }

private:
  std::string &m_key;
};

// A 128-bit digest of a key, to tell keys apart within this process. Seeded hashing: not stable
// across builds or machines, so never stored.
struct KeyDigest {
  quint64 low = 0;
  quint64 high = 0;
  bool operator==(const KeyDigest &) const = default;
};
KeyDigest keyDigestOf(std::string_view key);
// The same as 32 hex digits.
QString keyDigest(std::string_view key);

} // namespace tavrin
