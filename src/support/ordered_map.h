// A map from text keys to values that keeps insertion order, as the cloud documents do:
// replacing a value keeps its key's place, a new key goes to the end.
#pragma once

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace tavrin {

template <typename V> class OrderedMap {
public:
  using Entry = std::pair<QString, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto &[key, value] : entries)
      set(key, value);
  }

  // The value under `key`, or null.
  const V *find(const QString &key) const {
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_entries[*it].second;
  }
  bool contains(const QString &key) const { return m_index.contains(key); }
  void reserve(std::size_t size) {
    m_entries.reserve(size);
    m_index.reserve(static_cast<qsizetype>(size));
  }

  void set(const QString &key, V value) {
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
      m_entries[*it].second = std::move(value);
      return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.emplace_back(key, std::move(value));
  }

  // A copy with `key` set to `value`.
  OrderedMap with(const QString &key, V value) const {
    OrderedMap copy = *this;
    copy.set(key, std::move(value));
    return copy;
  }

  void erase(const QString &key) {
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
      return;
    m_entries.erase(m_entries.begin() + *it);
    m_index.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
      m_index.insert(m_entries[i].first, i);
  }

  std::vector<QString> keys() const {
    std::vector<QString> result;
    result.reserve(m_entries.size());
    for (const auto &entry : m_entries)
      result.push_back(entry.first);
    return result;
  }

  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }

  // Equal when both hold the same keys with equal values in the same order.
  bool operator==(const OrderedMap &other) const { return m_entries == other.m_entries; }

private:
  std::vector<Entry> m_entries;
  QHash<QString, std::size_t> m_index;
};

} // namespace tavrin
