// Compact JSON for embedded records in database columns, written and read in one pass without
// building a document tree: pages embed hundreds of measurements and are read in bulk.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::stored {

// Combines digests of stored values in order.
inline uint64_t mixDigest(uint64_t digest, uint64_t value) {
  return (digest ^ value) * 0x100000001b3ULL + (digest >> 29);
}

class JsonWriter {
public:
  // Writes into `buffer`, emptied first; its capacity is kept.
  explicit JsonWriter(std::string buffer = {}) : m_out(std::move(buffer)) { m_out.clear(); }

  // A digest of stored text, also its check when read back (fast over long lists).
  static uint64_t digestOf(std::string_view text);

  void null();
  void boolean(bool value);
  void integer(int64_t value);
  // Shortest text that reads back the same; NaN as null, infinities as "Infinity"/"-Infinity".
  void number(double value);
  void text(const QString &value);
  void beginObject();
  void key(const char *name); // inside an object, before each value
  void endObject();
  void beginArray();
  void endArray();
  // A value already in JSON form, as this writer wrote it.
  void raw(std::string_view json);
  // The value written since the text had `size` characters, without its separator.
  std::string_view valueSince(size_t size) const;

  const std::string &json() const { return m_out; }
  std::string take() { return std::move(m_out); } // the text, and its buffer for reuse

private:
  void separate();

  std::string m_out;
  std::vector<bool> m_first; // per open container: no value written yet
  bool m_afterKey = false;
};

// Reads JSON values in order. Every malformed input, and nesting deeper than kMaxJsonDepth,
// throws CorruptRecordError.
class JsonCursor {
public:
  explicit JsonCursor(std::string_view json) : m_json(json) {}

  // The first character of the next value ('\0' at the end).
  char peekChar() { return peek(); }
  // Consumes a null and returns true, or returns false leaving the value in place.
  bool takeNull() {
    if (peek() != 'n')
      return false;
    if (!takeWord("null"))
      fail("bad literal");
    return true;
  }
  bool boolean();
  int64_t integer();
  double number(); // also "Infinity", "-Infinity" and "NaN"
  QString text();
  // An integer, or a float when the number has a fraction or an exponent.
  nlohmann::ordered_json numberValue();
  void beginObject();
  // The next key of the open object, or false after consuming its end.
  bool nextKey(std::string_view &key);
  // Consumes the next key when it is `name` as the writer wrote it; else leaves it for nextKey.
  bool takeKey(std::string_view name);
  void beginArray();
  // Whether another item follows in the open array; false after consuming its end.
  bool nextItem();
  void skipValue();
  // Fails unless only white space is left.
  void finish();
  // Where the next value starts, and where the last one read ended.
  size_t valueStart() {
    peek();
    return m_pos;
  }
  size_t valueEnd() const { return m_pos; }

private:
  // The writer emits no white space; it is skipped only where a value holds some.
  char peek() {
    if (m_pos < m_json.size() && static_cast<unsigned char>(m_json[m_pos]) > ' ')
      return m_json[m_pos];
    return skipSpace();
  }
  char skipSpace();
  void expect(char c) {
    if (peek() != c)
      fail("unexpected character");
    ++m_pos;
  }
  void open(char bracket); // an object or array, counting its depth
  void close();            // at its closing bracket
  // Consumes `word` when it is the whole next value.
  bool takeWord(const char *word);
  bool endsValue(size_t pos) const; // a bare value may end at `pos`
  template <typename T>
  T parsedNumber(const char *(*fast)(const char *, const char *, T &), const char *what);
  std::string_view token();
  std::string_view rawString(std::string &unescaped);
  [[noreturn]] void fail(const char *what) const;

  std::string_view m_json;
  size_t m_pos = 0;
  bool m_opened = false; // a container was just opened: its first member has no separator
  int m_depth = 0;       // containers open
  // Short texts repeat across records (kinds, relations, presets): they share one QString.
  std::array<std::pair<std::string_view, QString>, 32> m_recentTexts;
};

// The text of a stored list of records, as JsonWriter writes them, seen record by record: one
// record is found by its key (a measurement by its uid), replaced, removed or appended without
// decoding the others.
class RecordListText {
public:
  // Null unless `json` is a list of exactly `count` records side by side, each opening with the
  // property `firstKey` and holding, not first, the text property `key` written plainly (no
  // escape, no white space at either end), and no record holding another with either property:
  // then the caller decodes the list.
  static std::optional<RecordListText> of(std::string_view json, const char *firstKey,
                                          const char *key, int64_t count);

  // The text of the first record whose `key` is `value`, or none.
  std::optional<std::string_view> find(const QString &value) const;
  // The whole list with `record` (a view from find) replaced by `with`, or removed.
  std::string replaced(std::string_view record, std::string_view with) const;
  std::string removed(std::string_view record) const;
  // The whole list with `with` added at its end.
  std::string appended(std::string_view with) const;

private:
  explicit RecordListText(std::string_view json) : m_json(json) {}

  std::string_view m_json;
  std::vector<std::string_view> m_keys; // per record: its key's text, quotes included
  std::vector<size_t> m_starts;         // per record: where it starts
};

} // namespace tavrin::stored
