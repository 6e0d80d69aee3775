/*
 * Writes and reads the JSON text of stored records, and edits lists of records within that text
 * without parsing them. `JsonWriter` appends to one string and places the commas itself.
 * `JsonCursor` walks the input from front to back as its caller asks for keys, items and values,
 * and throws `CorruptRecordError` where the text does not fit. `RecordListText` relies on the
 * compact form the writer produces and returns nothing for a text it cannot be sure of. Cursor and
 * list hand out slices of their input, which must outlive them.
 */
#include "storage/stored_json.h"

#include "storage/stored_enums.h"
#include "support/json_map.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavrin::stored {

// --- writing

void JsonWriter::separate() {
  // `m_first` has one flag per open container, true until its first member is written. For
  // `{"a":1,"b":2}` the key `a` clears the flag, its value sees `m_afterKey` and adds nothing, and
  // the key `b` finds the flag cleared and writes the comma.
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (!m_first.empty()) {
    if (!m_first.back())
      m_out += ',';
    m_first.back() = false;
  }
}

void JsonWriter::null() {
  separate();
  m_out += "null";
}

void JsonWriter::boolean(bool value) {
  separate();
  m_out += value ? "true" : "false";
}

void JsonWriter::integer(int64_t value) {
  separate();
  // Enough for the longest value, -9223372036854775808, which takes 20 characters.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  m_out.append(buf, end);
}

void JsonWriter::number(double value) {
  // NaN is handed to `null()` before `separate()` is called, because `null()` calls it too and a
  // second call could add a stray comma.
  if (std::isnan(value))
    return null();
  separate();
  if (std::isinf(value)) {
    m_out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    return;
  }
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  m_out.append(buf, end);
  // Marks whole doubles as doubles: 3 is written as `3.0`, which `numberValue` reads back as a
  // double and not as an integer. A form with an exponent, such as `1e+20`, stays as it is.
  if (std::string_view(buf, end - buf).find_first_of(".e") == std::string_view::npos)
    m_out += ".0";
}

void JsonWriter::text(const QString &value) {
  separate();
  const QByteArray utf8 = value.toUtf8();
  m_out += '"';
  for (const char c : utf8) {
    switch (c) {
    case '"':
      m_out += "\\\"";
      break;
    case '\\':
      m_out += "\\\\";
      break;
    case '\n':
      m_out += "\\n";
      break;
    case '\r':
      m_out += "\\r";
      break;
    case '\t':
      m_out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        static const char hex[] = "0123456789abcdef";
        m_out += "\\u00";
        m_out += hex[(c >> 4) & 0xF];
        m_out += hex[c & 0xF];
      } else {
        m_out += c;
      }
    }
  }
  m_out += '"';
}

void JsonWriter::beginObject() {
  separate();
  m_out += '{';
  m_first.push_back(true);
}

// A value must follow directly; `m_afterKey` keeps `separate()` from putting a comma between the
// two.
void JsonWriter::key(const char *name) {
  separate();
  m_out += '"';
  m_out += name; // property names need no escaping
  m_out += "\":";
  m_afterKey = true;
}

// The enclosing container's flag was cleared when this object began, so the next member there gets
// its comma.
void JsonWriter::endObject() {
  m_first.pop_back();
  m_out += '}';
}

void JsonWriter::beginArray() {
  separate();
  m_out += '[';
  m_first.push_back(true);
}

void JsonWriter::endArray() {
  m_first.pop_back();
  m_out += ']';
}

// `json` has to be one complete value, since it goes into the output unchecked.
void JsonWriter::raw(std::string_view json) {
  separate();
  m_out += json;
}

// `size` is the length of the output before the value was written. If the output grew from `[1` to
// `[1,2`, the part since size 2 is `,2`, and without its separator `2`. The view points into the
// output and does not survive further writing.
std::string_view JsonWriter::valueSince(size_t size) const {
  std::string_view value(m_out);
  value.remove_prefix(size);
  if (!value.empty() && value.front() == ',')
    value.remove_prefix(1);
  return value;
}

// A fast hash, not a cryptographic one: equal texts give equal digests, but equal digests do not
// prove equal texts.
uint64_t JsonWriter::digestOf(std::string_view text) {
  return XXH3_64bits(text.data(), text.size());
}

// --- reading

namespace {

// Equality of the short texts of keys and kinds, eight bytes at a time, without a call to memcmp.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  size_t i = 0;
  // An 11-byte key takes one step of eight bytes and then three single ones. `memcpy` allows
  // reading from addresses that are not aligned.
  for (; i + 8 <= a.size(); i += 8) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y)
      return false;
  }
  for (; i < a.size(); ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

} // namespace

// Does not return; functions such as `boolean` end with this call instead of a value.
void JsonCursor::fail(const char *what) const {
  throw CorruptRecordError(std::string("stored JSON: ") + what + " at offset " +
                           std::to_string(m_pos));
}

char JsonCursor::skipSpace() {
  while (m_pos < m_json.size() && (m_json[m_pos] == ' ' || m_json[m_pos] == '\n' ||
                                   m_json[m_pos] == '\r' || m_json[m_pos] == '\t'))
    ++m_pos;
  return m_pos < m_json.size() ? m_json[m_pos] : '\0';
}

// Decides whether a bare value is complete: `12]` ends after the 2, but `12x` does not.
bool JsonCursor::endsValue(size_t pos) const {
  if (pos >= m_json.size())
    return true;
  const char c = m_json[pos];
  return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Moves the position on success alone, so `boolean` can try the second word after the first has
// failed. `endsValue` refuses longer words such as `trueish`.
bool JsonCursor::takeWord(const char *word) {
  size_t pos = m_pos;
  for (; *word; ++word, ++pos)
    if (pos >= m_json.size() || m_json[pos] != *word)
      return false;
  if (!endsValue(pos))
    return false;
  m_pos = pos;
  return true;
}

// A bare token: a number, true, false or null.
std::string_view JsonCursor::token() {
  peek();
  const size_t start = m_pos;
  while (!endsValue(m_pos))
    ++m_pos;
  if (m_pos == start)
    fail("missing value");
  return m_json.substr(start, m_pos - start);
}

bool JsonCursor::boolean() {
  peek();
  if (takeWord("true"))
    return true;
  if (takeWord("false"))
    return false;
  fail("expected a boolean");
}

namespace {

// Reads up to 15 more decimal digits into `value`; false when there are more. Such integers
// and powers of ten are exact in a double.
bool readDigits(const char *&p, const char *end, uint64_t &value, int &count) {
  const char *start = p;
  // Characters below '0' wrap to large unsigned numbers, so one comparison checks both ends of the
  // digit range.
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
    value = value * 10 + static_cast<uint64_t>(*p - '0'); // wraps only past 19 digits
  count += static_cast<int>(p - start);
  return count <= 15;
}

// Fast paths for the forms the writer emits, -?digits and -?digits.digits of at most 15 digits:
// one division by an exact power of ten gives the correctly rounded value, as from_chars does.
// They return the end of the number, or nullptr for any other form.
const char *plainNumber(const char *p, const char *end, uint64_t &mantissa, int &fraction,
                        bool &negative) {
  // `-12.50` gives mantissa 1250, fraction 2 and `negative` set. The digit count runs on across
  // the point, so the limit of 15 applies to both parts together. A missing digit on either side,
  // as in `.5` or `12.`, gives nullptr.
  negative = p < end && *p == '-';
  if (negative)
    ++p;
  int digits = 0;
  if (!readDigits(p, end, mantissa, digits) || digits == 0)
    return nullptr;
  fraction = 0;
  if (p < end && *p == '.') {
    ++p;
    const int integral = digits;
    if (!readDigits(p, end, mantissa, digits) || digits == integral)
      return nullptr;
    fraction = digits - integral;
  }
  return p;
}

const char *plainInteger(const char *p, const char *end, int64_t &out) {
  uint64_t mantissa = 0;
  int fraction = 0;
  bool negative = false;
  p = plainNumber(p, end, mantissa, fraction, negative);
  // A fraction is refused even if it is zero. `from_chars` then stops at the point in `3.0`, and
  // the integer read fails.
  if (!p || fraction > 0)
    return nullptr;
  out = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
  return p;
}

const char *plainDecimal(const char *p, const char *end, double &out) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  uint64_t mantissa = 0;
  int fraction = 0;
  bool negative = false;
  p = plainNumber(p, end, mantissa, fraction, negative);
  if (!p)
    return nullptr;
  // For `-12.50` this is 1250 / 100 = 12.5, negated below. Applying the sign to the double, not to
  // the integer mantissa, keeps -0.0 distinct from 0.0.
  out = static_cast<double>(mantissa) / kPowersOfTen[fraction];
  if (negative)
    out = -out;
  return p;
}

} // namespace

// The fast path when it reads the whole value, else from_chars decides.
template <typename T>
T JsonCursor::parsedNumber(const char *(*fast)(const char *, const char *, T &), const char *what) {
  peek();
  const char *begin = m_json.data() + m_pos;
  const char *last = m_json.data() + m_json.size();
  T value{};
  const char *end = fast(begin, last, value);
  // The fast path may stop inside a number: in `1e5` it ends at the `e`, which does not end a
  // value, so `from_chars` reads it again from the start.
  if (!end || !endsValue(end - m_json.data())) {
    const auto result = std::from_chars(begin, last, value);
    if (result.ec != std::errc() || !endsValue(result.ptr - m_json.data()))
      fail(what);
    end = result.ptr;
  }
  m_pos = end - m_json.data();
  return value;
}

int64_t JsonCursor::integer() { return parsedNumber<int64_t>(plainInteger, "expected an integer"); }

double JsonCursor::number() {
  // The writer stores infinities as texts. "NaN" is accepted here too, although the writer puts
  // null for it.
  if (peek() == '"') {
    const QString special = text();
    if (special == QLatin1String("Infinity"))
      return std::numeric_limits<double>::infinity();
    if (special == QLatin1String("-Infinity"))
      return -std::numeric_limits<double>::infinity();
    if (special == QLatin1String("NaN"))
      return std::numeric_limits<double>::quiet_NaN();
    fail("expected a number");
  }
  return parsedNumber<double>(plainDecimal, "expected a number");
}

nlohmann::ordered_json JsonCursor::numberValue() {
  const std::string_view t = token();
  // Without a point or exponent the number is tried as an integer first, so 3 and 3.0 keep their
  // different kinds. An integer beyond 64 bits, such as 9223372036854775808, falls through and
  // becomes a double.
  if (t.find_first_of(".eE") == std::string_view::npos) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc() && end == t.data() + t.size())
      return value;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size())
    fail("expected a number");
  return value;
}

// The result is a slice of the input or, if there was an escape, a view of `unescaped`, which must
// therefore outlive it. `unescaped` is not touched when there was none.
std::string_view JsonCursor::rawString(std::string &unescaped) {
  expect('"');
  const size_t start = m_pos;
  // Fast path: no escapes, the text is a slice of the input.
  while (m_pos < m_json.size() && m_json[m_pos] != '"' && m_json[m_pos] != '\\')
    ++m_pos;
  // The length is taken up to the closing quote, and the position then steps past it.
  if (m_pos < m_json.size() && m_json[m_pos] == '"')
    return m_json.substr(start, m_pos++ - start);
  unescaped.assign(m_json.substr(start, m_pos - start));
  while (m_pos < m_json.size() && m_json[m_pos] != '"') {
    char c = m_json[m_pos++];
    if (c != '\\') {
      unescaped += c;
      continue;
    }
    if (m_pos >= m_json.size())
      fail("unterminated text");
    c = m_json[m_pos++];
    switch (c) {
    case 'n':
      unescaped += '\n';
      break;
    case 'r':
      unescaped += '\r';
      break;
    case 't':
      unescaped += '\t';
      break;
    case 'b':
      unescaped += '\b';
      break;
    case 'f':
      unescaped += '\f';
      break;
    case 'u': {
      if (m_pos + 4 > m_json.size())
        fail("bad escape");
      unsigned code = 0;
      const auto [end, ec] =
          std::from_chars(m_json.data() + m_pos, m_json.data() + m_pos + 4, code, 16);
      // `from_chars` stops early at a character that is not a hex digit, so the end is compared as
      // well: all four digits must be used.
      if (ec != std::errc() || end != m_json.data() + m_pos + 4)
        fail("bad escape");
      m_pos += 4;
      // Surrogate pairs are joined by QString when the UTF-16 text is built.
      unescaped += QString(QChar(static_cast<char16_t>(code))).toStdString();
      break;
    }
    // The quote, the backslash and the slash stand for themselves after a backslash.
    default:
      unescaped += c;
    }
  }
  if (m_pos >= m_json.size())
    fail("unterminated text");
  ++m_pos;
  return unescaped;
}

QString JsonCursor::text() {
  std::string unescaped;
  const std::string_view raw = rawString(unescaped);
  if (raw.empty())
    return QString(QLatin1StringView(""));
  // Texts with escapes live in the local `unescaped`, and the cache keeps views, so they must not
  // enter it. Texts over 32 bytes are decoded anew as well.
  if (!unescaped.empty() || raw.size() > 32)
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  // A cheap slot number from the length and the outer bytes: `metric` gives 6*31 + 109*7 + 99 =
  // 1048 before the remainder. Two texts may share a slot; the full comparison below then replaces
  // the older one, so a clash costs a decoding but gives no wrong text.
  const auto hash = raw.size() * 31 + static_cast<unsigned char>(raw.front()) * 7 +
                    static_cast<unsigned char>(raw.back());
  auto &[seen, shared] = m_recentTexts[hash % m_recentTexts.size()];
  if (!sameText(seen, raw)) {
    seen = raw; // a slice of the input, valid as long as the cursor
    shared = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  }
  return shared;
}

void JsonCursor::open(char bracket) {
  expect(bracket);
  if (++m_depth > kMaxJsonDepth)
    fail("nested too deep");
  // Tells the next `nextKey`, `takeKey` or `nextItem` that no comma comes before the first member.
  m_opened = true;
}

void JsonCursor::close() {
  ++m_pos;
  --m_depth;
  // The closed container was itself a member of its parent, so a comma is due next. Without this
  // line an empty `[]` would leave the flag set and its next sibling would be misread.
  m_opened = false;
}

void JsonCursor::beginObject() { open('{'); }

// Returns false once the closing brace has been consumed; otherwise the position is at the value,
// which the caller must read or skip before asking for the next key. `key` is a slice of the
// input, and so a key with an escape is refused.
bool JsonCursor::nextKey(std::string_view &key) {
  if (peek() == '}') {
    close();
    return false;
  }
  if (!m_opened)
    expect(',');
  m_opened = false;
  expect('"');
  const char *begin = m_json.data() + m_pos;
  const char *end = m_json.data() + m_json.size();
  const char *p = begin;
  while (p < end && *p != '"' && *p != '\\')
    ++p;
  m_pos = p - m_json.data();
  if (p == end)
    fail("unterminated text");
  if (*p == '\\')
    fail("escaped key");
  key = std::string_view(begin, p - begin);
  ++m_pos;
  expect(':');
  return true;
}

// Tries for one expected key in the writer's compact form, without spaces. On a mismatch nothing
// moves, and the caller can still use `nextKey`. For `uid` with its opening quote at 10, the colon
// is at 15 and the value starts at 10 + 3 + 3 = 16.
bool JsonCursor::takeKey(std::string_view name) {
  const size_t at = m_pos + (m_opened ? 0 : 1); // after the separator
  if (at + name.size() + 3 > m_json.size())
    return false;
  const char *p = m_json.data() + at;
  if ((!m_opened && p[-1] != ',') || p[0] != '"' || p[name.size() + 1] != '"' ||
      p[name.size() + 2] != ':' || !sameText(std::string_view(p + 1, name.size()), name))
    return false;
  m_pos = at + name.size() + 3;
  m_opened = false;
  return true;
}

void JsonCursor::beginArray() { open('['); }

bool JsonCursor::nextItem() {
  if (peek() == ']') {
    close();
    return false;
  }
  if (!m_opened)
    expect(',');
  m_opened = false;
  return true;
}

// Without recursion: the nesting of what is skipped is the input's, not the schema's.
void JsonCursor::skipValue() {
  std::vector<bool> inObject; // per open container: an object, else an array
  while (true) {
    const char c = peek();
    if (c == '{') {
      beginObject();
      inObject.push_back(true);
    } else if (c == '[') {
      beginArray();
      inObject.push_back(false);
    } else if (c == '"') {
      std::string unescaped;
      rawString(unescaped);
    } else {
      token();
    }
    // On to the next member, closing every container that ends here.
    std::string_view key;
    // A false result means that the container has just been closed, so its parent is asked next.
    // In `{"a":[1]}`, after the 1, `nextItem` closes the array, `nextKey` closes the object, and
    // the empty stack ends the skipping.
    while (!inObject.empty() && !(inObject.back() ? nextKey(key) : nextItem()))
      inObject.pop_back();
    if (inObject.empty())
      return;
  }
}

void JsonCursor::finish() {
  if (peek() != '\0')
    fail("trailing characters");
}

// --- lists of records, record by record

namespace {

// A first or last byte that QString::trimmed might remove: ASCII space, or any byte of a
// character outside ASCII (a few of which are spaces).
bool mayBeTrimmed(char c) { return c == ' ' || static_cast<unsigned char>(c) >= 0x80; }

// Where `what` next occurs in `text` at or after `from`.
size_t findText(std::string_view text, std::string_view what, size_t from) {
  if (from >= text.size())
    return std::string_view::npos;
  const void *at = memmem(text.data() + from, text.size() - from, what.data(), what.size());
  return at ? static_cast<size_t>(static_cast<const char *>(at) - text.data())
            : std::string_view::npos;
}

} // namespace

// Finds the records by searching for the text `{"firstKey":` and checks the hits against `count`,
// then looks for one `key` text in each. Nested objects that start with the same property give
// extra hits, and the list is refused. An empty result says that this shortcut does not apply, not
// that the text is corrupt.
std::optional<RecordListText> RecordListText::of(std::string_view json, const char *firstKey,
                                                 const char *key, int64_t count) {
  if (count < 0 || json.size() < 2 || json.front() != '[' || json.back() != ']')
    return std::nullopt;
  RecordListText list(json);
  if (count == 0)
    return json.size() == 2 ? std::optional(list) : std::nullopt;
  const size_t expected = static_cast<size_t>(count);
  list.m_keys.reserve(expected);
  list.m_starts.reserve(expected);
  // Inside a text every quote is escaped: a property name found is a property's.
  const std::string opening = std::string("{\"") + firstKey + "\":";
  for (size_t at = findText(json, opening, 0); at != std::string_view::npos;
       at = findText(json, opening, at + opening.size())) {
    if (list.m_starts.size() == expected)
      return std::nullopt;
    list.m_starts.push_back(at);
  }
  // Records side by side: [r,r,...,r], each an object.
  if (list.m_starts.size() != expected || list.m_starts.front() != 1 ||
      json[json.size() - 2] != '}')
    return std::nullopt;
  for (size_t i = 1; i < expected; ++i)
    if (json[list.m_starts[i] - 1] != ',' || json[list.m_starts[i] - 2] != '}')
      return std::nullopt;
  // One key in each record.
  const std::string property = std::string(",\"") + key + "\":";
  for (size_t at = findText(json, property, 0); at != std::string_view::npos;
       at = findText(json, property, at + property.size())) {
    // The n-th hit has to lie in the n-th record. If the first record held the property twice, the
    // second hit would lie before the start of the second record and the list would be refused.
    const size_t record = list.m_keys.size();
    const size_t recordEnd = record + 1 < expected ? list.m_starts[record + 1] : json.size();
    if (record == expected || at < list.m_starts[record] || at >= recordEnd)
      return std::nullopt;
    const size_t value = at + property.size();
    if (json[value] != '"')
      return std::nullopt;
    // A missing quote gives `npos`, which the next comparison rejects along with a quote beyond
    // the record.
    const size_t end = json.find('"', value + 1);
    if (end >= recordEnd)
      return std::nullopt;
    const std::string_view text = json.substr(value + 1, end - value - 1);
    if (text.find('\\') != std::string_view::npos ||
        (!text.empty() && (mayBeTrimmed(text.front()) || mayBeTrimmed(text.back()))))
      return std::nullopt;
    // Kept with its quotes, because `find` compares it with a text the writer has quoted.
    list.m_keys.push_back(json.substr(value, end - value + 1));
  }
  if (list.m_keys.size() != expected)
    return std::nullopt;
  return list;
}

std::optional<std::string_view> RecordListText::find(const QString &value) const {
  JsonWriter quoted;
  quoted.text(value);
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (m_keys[i] != quoted.json())
      continue;
    // The record ends before the comma in front of the next one, or before the closing bracket.
    // With starts at 1 and 9, the first record is bytes 1 to 7. If several records have the key,
    // the first is returned.
    const size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] - 1 : m_json.size() - 1;
    return m_json.substr(m_starts[i], end - m_starts[i]);
  }
  return std::nullopt;
}

// `record` must be the slice that `find` returned, not a copy of its text, because its offset
// comes from its address. The list itself is unchanged and does not describe the returned text.
std::string RecordListText::replaced(std::string_view record, std::string_view with) const {
  const size_t start = static_cast<size_t>(record.data() - m_json.data());
  std::string out;
  out.reserve(m_json.size() - record.size() + with.size());
  out.append(m_json.substr(0, start));
  out.append(with);
  out.append(m_json.substr(start + record.size()));
  return out;
}

std::string RecordListText::removed(std::string_view record) const {
  size_t start = static_cast<size_t>(record.data() - m_json.data());
  size_t end = start + record.size();
  // Takes one separator along: from `[A,B]`, removing A leaves `[B]` and removing B leaves `[A]`.
  // A sole record has no comma on either side and leaves `[]`.
  if (m_json[end] == ',') // a record follows: its separator goes too
    ++end;
  else if (m_json[start - 1] == ',') // the last of several
    --start;
  std::string out(m_json.substr(0, start));
  out.append(m_json.substr(end));
  return out;
}

// `with` has to be a whole record that begins with the same first key, or `of` will not accept the
// new list.
std::string RecordListText::appended(std::string_view with) const {
  std::string out(m_json.substr(0, m_json.size() - 1));
  if (!m_starts.empty())
    out += ',';
  out.append(with);
  out += ']';
  return out;
}

} // namespace tavrin::stored
