#include "storage/stored_json.h"

#include "storage/stored_enums.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavrin::stored {

// --- writing

void JsonWriter::separate() {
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
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  m_out.append(buf, end);
}

void JsonWriter::number(double value) {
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

void JsonWriter::key(const char *name) {
  separate();
  m_out += '"';
  m_out += name; // property names need no escaping
  m_out += "\":";
  m_afterKey = true;
}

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

// --- reading

void JsonCursor::fail(const char *what) const {
  throw CorruptRecordError(std::string("stored JSON: ") + what + " at offset " +
                           std::to_string(m_pos));
}

char JsonCursor::peek() {
  while (m_pos < m_json.size() && (m_json[m_pos] == ' ' || m_json[m_pos] == '\n' ||
                                   m_json[m_pos] == '\r' || m_json[m_pos] == '\t'))
    ++m_pos;
  return m_pos < m_json.size() ? m_json[m_pos] : '\0';
}

void JsonCursor::expect(char c) {
  if (peek() != c)
    fail("unexpected character");
  ++m_pos;
}

// A bare token: a number, true, false or null.
std::string_view JsonCursor::token() {
  peek();
  const size_t start = m_pos;
  while (m_pos < m_json.size()) {
    const char c = m_json[m_pos];
    if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
      break;
    ++m_pos;
  }
  if (m_pos == start)
    fail("missing value");
  return m_json.substr(start, m_pos - start);
}

bool JsonCursor::takeNull() {
  if (peek() != 'n')
    return false;
  if (token() != "null")
    fail("bad literal");
  return true;
}

bool JsonCursor::boolean() {
  const std::string_view t = token();
  if (t == "true")
    return true;
  if (t == "false")
    return false;
  fail("expected a boolean");
}

int64_t JsonCursor::integer() {
  const std::string_view t = token();
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size())
    fail("expected an integer");
  return value;
}

double JsonCursor::number() {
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
  const std::string_view t = token();
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size())
    fail("expected a number");
  return value;
}

nlohmann::ordered_json JsonCursor::numberValue() {
  const std::string_view t = token();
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

std::string_view JsonCursor::rawString(std::string &unescaped) {
  expect('"');
  const size_t start = m_pos;
  // Fast path: no escapes, the text is a slice of the input.
  while (m_pos < m_json.size() && m_json[m_pos] != '"' && m_json[m_pos] != '\\')
    ++m_pos;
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
      if (ec != std::errc() || end != m_json.data() + m_pos + 4)
        fail("bad escape");
      m_pos += 4;
      // Surrogate pairs are joined by QString when the UTF-16 text is built.
      unescaped += QString(QChar(static_cast<char16_t>(code))).toStdString();
      break;
    }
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
  return raw.empty() ? QString(QLatin1StringView(""))
                     : QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

void JsonCursor::beginObject() {
  expect('{');
  m_first.push_back(true);
}

bool JsonCursor::nextKey(std::string_view &key) {
  if (peek() == '}') {
    ++m_pos;
    m_first.pop_back();
    return false;
  }
  if (!m_first.back())
    expect(',');
  m_first.back() = false;
  std::string unescaped;
  key = rawString(unescaped);
  if (!unescaped.empty())
    fail("escaped key");
  expect(':');
  return true;
}

void JsonCursor::beginArray() {
  expect('[');
  m_first.push_back(true);
}

bool JsonCursor::nextItem() {
  if (peek() == ']') {
    ++m_pos;
    m_first.pop_back();
    return false;
  }
  if (!m_first.back())
    expect(',');
  m_first.back() = false;
  return true;
}

void JsonCursor::skipValue() {
  const char c = peek();
  if (c == '{') {
    beginObject();
    std::string_view key;
    while (nextKey(key))
      skipValue();
  } else if (c == '[') {
    beginArray();
    while (nextItem())
      skipValue();
  } else if (c == '"') {
    std::string unescaped;
    rawString(unescaped);
  } else {
    token();
  }
}

void JsonCursor::finish() {
  if (peek() != '\0')
    fail("trailing characters");
}

} // namespace tavrin::stored
