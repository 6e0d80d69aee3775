#include "export/model/plan_pdf_stand_ins.h"

#include "export/model/plan_pdf_document_writer.h"
#include "support/durable_file.h"

#include <QByteArrayView>
#include <QIODevice>

#include <algorithm>
#include <limits>
#include <map>

namespace tavrin {

namespace {

// The first object must start within this many bytes; what precedes it is copied as the file
// header.
constexpr qsizetype kMaxHeader = 64;
// "startxref" is looked for in this many bytes at the end of the document.
constexpr qsizetype kTailSearch = 64;

[[noreturn]] void fail(const char *detail) {
  throw PlanPdfExportError(std::string("The PDF images could not be placed: ") + detail);
}

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// Dictionary, array and brace marks share the kinds open and close, so code that needs a certain
// one compares the text.
struct Token {
  enum Kind { integer, word, name, string, open, close } kind;
  qsizetype begin;
  qsizetype end;
};

// The tokens in data[begin, end), up to and with "stream" or "endobj".
std::vector<Token> lex(QByteArrayView data, qsizetype begin, qsizetype end) {
  std::vector<Token> tokens;
  qsizetype i = begin;
  while (true) {
    while (i < end && isSpace(data[i]))
      ++i;
    // Running out of data is no error here: the trailer ends this way. lexObject() rejects it for
    // objects.
    if (i >= end)
      return tokens;
    const qsizetype start = i;
    const char c = data[i];
    if (c == '%') {
      while (i < end && data[i] != '\n' && data[i] != '\r')
        ++i;
      continue;
    }
    // Parentheses nest inside a string: in "(a(b)c)" the depth goes 1, 2, 1, 0, and the string
    // ends at the last one.
    if (c == '(') {
      int depth = 0;
      for (; i < end; ++i) {
        // The character after a backslash is skipped, so an escaped parenthesis does not change
        // the depth. A backslash at the very end moves i past `end`, which the check below also
        // catches.
        if (data[i] == '\\')
          ++i;
        else if (data[i] == '(')
          ++depth;
        else if (data[i] == ')' && --depth == 0)
          break;
      }
      if (i >= end)
        fail("a string has no end");
      tokens.push_back({Token::string, start, ++i});
    } else if (c == '<' && i + 1 < end && data[i + 1] != '<') {
      // A single "<" opens a hexadecimal string, which runs to the next ">".
      while (i < end && data[i] != '>')
        ++i;
      if (i >= end)
        fail("a string has no end");
      tokens.push_back({Token::string, start, ++i});
    } else if (c == '<' || c == '>') {
      if (i + 1 >= end || data[i + 1] != c)
        fail("a dictionary is malformed");
      i += 2;
      tokens.push_back({c == '<' ? Token::open : Token::close, start, i});
    } else if (c == '[' || c == ']' || c == '{' || c == '}') {
      tokens.push_back({c == '[' || c == '{' ? Token::open : Token::close, start, ++i});
    } else if (c == ')') {
      fail("a string is malformed");
    } else {
      // The first character is taken unchecked because a name's slash is itself a delimiter and
      // would stop the loop at once. "/Width" becomes a name, "612" an integer, and "-3" or "1.5"
      // a word.
      ++i; // a name's slash, or the first regular character
      while (i < end && !isSpace(data[i]) && !isDelimiter(data[i]))
        ++i;
      const QByteArrayView text = data.sliced(start, i - start);
      const bool digits =
          std::all_of(text.begin(), text.end(), [](char d) { return d >= '0' && d <= '9'; });
      tokens.push_back({c == '/' ? Token::name : digits ? Token::integer : Token::word, start, i});
      // Stopping at "stream" keeps the binary data behind it from being read as tokens. A name
      // such as "/stream" does not stop the scan, as its text includes the slash.
      if (text == "stream" || text == "endobj")
        return tokens;
    }
  }
}

QByteArrayView textOf(QByteArrayView data, const Token &token) {
  return data.sliced(token.begin, token.end - token.begin);
}

// Accepts 0 to `max` inclusive; empty text and values too large for 64 bits fail in the
// conversion.
qint64 toNumber(QByteArrayView text, qint64 max) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok || value < 0 || value > max)
    fail("a number is out of range");
  return value;
}

int objectNumber(QByteArrayView text) {
  return static_cast<int>(toNumber(text, std::numeric_limits<int>::max()));
}

// An object's value: its tokens up to "stream" or "endobj".
std::vector<Token> lexObject(QByteArrayView data, qsizetype begin, qsizetype end) {
  std::vector<Token> tokens = lex(data, begin, end);
  if (tokens.empty() ||
      (textOf(data, tokens.back()) != "stream" && textOf(data, tokens.back()) != "endobj"))
    fail("an object has no end");
  return tokens;
}

// Whether tokens[i] starts "n 0 R"; its object number goes to `object`.
bool isReference(QByteArrayView data, const std::vector<Token> &tokens, std::size_t i,
                 int &object) {
  // "12 0 R" is three tokens and yields 12. `object` is written only when the result is true.
  if (i + 2 >= tokens.size() || tokens[i].kind != Token::integer ||
      tokens[i + 1].kind != Token::integer || textOf(data, tokens[i + 2]) != "R")
    return false;
  // A generation other than 0 throws instead of returning false, since objects are looked up by
  // number alone.
  if (textOf(data, tokens[i + 1]) != "0")
    fail("an object has a generation");
  object = objectNumber(textOf(data, tokens[i]));
  return true;
}

// The references that follow `key` in a dictionary: one, or those of an array.
std::vector<int> referencesAt(QByteArrayView data, const std::vector<Token> &tokens,
                              QByteArrayView key) {
  // The tokens are scanned flat, so the first match counts at whatever depth it lies. A missing
  // key gives an empty list, while a key without a reference behind it throws.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Token::name || textOf(data, tokens[i]) != key)
      continue;
    std::vector<int> objects;
    int object = 0;
    if (isReference(data, tokens, i + 1, object))
      return {object};
    if (i + 1 >= tokens.size() || textOf(data, tokens[i + 1]) != "[")
      fail("a reference is missing");
    // Each reference takes three tokens: for "[4 0 R 9 0 R]" the loop looks at 4, then 9, then the
    // closing bracket, and returns {4, 9}.
    for (std::size_t j = i + 2; j < tokens.size(); j += 3) {
      if (textOf(data, tokens[j]) == "]")
        return objects;
      if (!isReference(data, tokens, j, object))
        fail("a list of references is malformed");
      objects.push_back(object);
    }
    fail("a list of references has no end");
  }
  return {};
}

int referenceAt(QByteArrayView data, const std::vector<Token> &tokens, QByteArrayView key) {
  const std::vector<int> objects = referencesAt(data, tokens, key);
  if (objects.size() != 1)
    fail("a reference is missing");
  return objects.front();
}

// The document's objects by number: where each starts and where its value starts, past "n 0 obj".
struct DocumentObject {
  qsizetype begin;
  qsizetype valueBegin;
  qsizetype end; // the next object or the cross-reference table
};

struct ParsedDocument {
  std::map<int, DocumentObject> objects;
  std::vector<Token> trailer;
  qsizetype trailerBegin; // at "trailer"
  qsizetype trailerEnd;   // at "startxref"
  int count;              // the cross-reference table's entries
};

// Checks every position before slicing with it, as the offsets come from the document's own text.
// Each object is taken to reach up to the next one in the file.
ParsedDocument parseDocument(QByteArrayView data) {
  if (!data.startsWith("%PDF-"))
    fail("the document is not a PDF");
  const qsizetype tail = std::max<qsizetype>(0, data.size() - kTailSearch);
  const qsizetype startxref = QByteArrayView(data).sliced(tail).lastIndexOf("startxref");
  if (startxref < 0)
    fail("the document has no cross-reference table");
  // `startxref` counts from `tail`, and 9 is the length of the keyword.
  qsizetype i = tail + startxref + 9;
  while (i < data.size() && isSpace(data[i]))
    ++i;
  qsizetype digitsEnd = i;
  while (digitsEnd < data.size() && data[digitsEnd] >= '0' && data[digitsEnd] <= '9')
    ++digitsEnd;
  // The limit keeps the offset inside the data, so the slice below is valid.
  const qsizetype xref = toNumber(data.sliced(i, digitsEnd - i), data.size() - 1);
  if (!data.sliced(xref).startsWith("xref"))
    fail("the document's cross-reference table is misplaced");

  // "xref", one section "0 n", then n entries "oooooooooo ggggg n|f".
  const QList<QByteArray> lines =
      data.sliced(xref, std::min<qsizetype>(data.size() - xref, 64)).toByteArray().split('\n');
  if (lines.size() < 2)
    fail("the document's cross-reference table is malformed");
  const QList<QByteArray> section = lines[1].simplified().split(' ');
  if (section.size() != 2 || section[0] != "0")
    fail("the document's cross-reference table is malformed");
  const int count = objectNumber(section[1]);
  constexpr qsizetype kEntry = 20;
  // The entries start after the two lines and their newlines: "xref" and "0 12" put them 10 bytes
  // past `xref`.
  const qsizetype entries = xref + lines[0].size() + 1 + lines[1].size() + 1;
  // With the whole table known to fit, the loop can slice entries without further checks.
  if (count < 1 || entries + count * kEntry > data.size())
    fail("the document's cross-reference table is malformed");

  ParsedDocument part;
  std::vector<std::pair<qsizetype, int>> byOffset;
  // Entry 0 heads the list of free objects and has no object behind it.
  for (int n = 1; n < count; ++n) {
    const QByteArrayView entry = data.sliced(entries + n * kEntry, kEntry);
    // An entry holds ten offset digits, a space, five generation digits from column 11, a space
    // and the type letter in column 17. Free entries are refused, so every number from 1 up has an
    // object.
    if (entry[17] != 'n' || entry.sliced(11, 5) != "00000")
      fail("the document's cross-reference table is malformed");
    const qsizetype offset = toNumber(entry.first(10), xref - 1);
    byOffset.emplace_back(offset, n);
  }
  // Object numbers need not follow file order. With offsets 15 and 200 and the table at 350, the
  // sorted ranges are 15 to 200 and 200 to 350.
  std::sort(byOffset.begin(), byOffset.end());
  if (byOffset.empty() || byOffset.size() != static_cast<std::size_t>(count - 1) ||
      byOffset.front().first > kMaxHeader)
    fail("the document has no objects");
  part.count = count;
  for (std::size_t k = 0; k < byOffset.size(); ++k) {
    const auto [offset, n] = byOffset[k];
    const qsizetype end = k + 1 < byOffset.size() ? byOffset[k + 1].first : xref;
    const QByteArray head = QByteArray::number(n) + " 0 obj";
    // Two entries with the same offset leave an empty range, which fails here too.
    if (!data.sliced(offset, end - offset).startsWith(head))
      fail("the document's object is misplaced");
    part.objects[n] = {offset, offset + head.size(), end};
  }

  const qsizetype trailer = data.sliced(entries + count * kEntry).indexOf("trailer");
  if (trailer < 0)
    fail("the document has no trailer");
  const qsizetype trailerBegin = entries + count * kEntry + trailer + 7;
  // A match beyond "startxref" would give lex() a range that ends before it begins.
  if (trailerBegin > tail + startxref)
    fail("the document has no trailer");
  // The range goes back to the keyword itself and stops before "startxref", so it can be copied
  // whole without the old table offset.
  part.trailerBegin = trailerBegin - 7;
  part.trailerEnd = tail + startxref;
  part.trailer = lex(data, trailerBegin, part.trailerEnd);
  return part;
}

// Whether `key` is followed by `value` in a dictionary.
bool hasValue(QByteArrayView data, const std::vector<Token> &tokens, QByteArrayView key,
              QByteArrayView value) {
  // The first occurrence of the key decides, and values are compared as text: "1" does not match
  // "10" or "1.0".
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind == Token::name && textOf(data, tokens[i]) == key)
      return textOf(data, tokens[i + 1]) == value;
  }
  return false;
}

// The one image a page draws, checked to be a stand-in of one pixel.
int standInOf(QByteArrayView data, const std::vector<Token> &resources) {
  std::size_t i = 0;
  while (i < resources.size() &&
         !(resources[i].kind == Token::name && textOf(data, resources[i]) == "/XObject"))
    ++i;
  int object = 0;
  // Expects "/XObject << /Name 5 0 R >>": the name at i + 2, the reference from i + 3 and the
  // closing mark at i + 6. A second image would put its name where the mark must be.
  if (i + 6 >= resources.size() || textOf(data, resources[i + 1]) != "<<" ||
      resources[i + 2].kind != Token::name || !isReference(data, resources, i + 3, object) ||
      textOf(data, resources[i + 6]) != ">>")
    fail("a page does not draw one image");
  return object;
}

} // namespace

void putPlanPdfImages(const QByteArray &document, const std::vector<PlanPdfImage> &images,
                      QIODevice &imageData, QIODevice &out) {
  const QByteArrayView data(document);
  const ParsedDocument parsed = parseDocument(data);
  const auto lexed = [&](int n) {
    const auto found = parsed.objects.find(n);
    if (found == parsed.objects.end())
      fail("a referenced object is missing");
    return lexObject(data, found->second.valueBegin, found->second.end);
  };
  const int root = referenceAt(data, parsed.trailer, "/Root");
  // Each entry of "/Kids" is treated as a page, so the page tree must be one level deep.
  const std::vector<int> pages =
      referencesAt(data, lexed(referenceAt(data, lexed(root), "/Pages")), "/Kids");
  if (pages.size() != images.size())
    fail("the document's pages and images differ in number");
  std::map<int, const PlanPdfImage *> standIns;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::vector<Token> resources = lexed(referenceAt(data, lexed(pages[k]), "/Resources"));
    const int standIn = standInOf(data, resources);
    const std::vector<Token> image = lexed(standIn);
    if (!hasValue(data, image, "/Width", "1") || !hasValue(data, image, "/Height", "1") ||
        !standIns.emplace(standIn, &images[k]).second)
      fail("a page's image is not a stand-in");
  }
  for (const PlanPdfImage &image : images)
    if (image.offset < 0 || image.length < 0 || image.offset + image.length > imageData.size())
      fail("an image cannot be read");

  // Counts the bytes written here and supplies the new offsets, which are therefore relative to
  // the first byte this function writes.
  qint64 written = 0;
  const auto write = [&](QByteArrayView bytes) {
    writeAll(out, bytes);
    written += bytes.size();
  };
  // An image's stream data, a slice at a time.
  const auto copy = [&](const PlanPdfImage &image) {
    constexpr qint64 kSlice = qint64(1) << 20;
    if (!imageData.seek(image.offset))
      fail("an image cannot be read");
    // A read may return less than asked for, so the remainder shrinks by what arrived; an empty
    // read ends the copy with an error instead of looping forever.
    for (qint64 left = image.length; left > 0;) {
      const QByteArray slice = imageData.read(std::min(left, kSlice));
      if (slice.isEmpty())
        fail("an image cannot be read");
      write(slice);
      left -= slice.size();
    }
  };

  // The map is ordered by object number, so the objects are sorted again to keep their order in
  // the file.
  std::vector<std::pair<qsizetype, int>> byOffset;
  for (const auto &[n, object] : parsed.objects)
    byOffset.emplace_back(object.begin, n);
  std::sort(byOffset.begin(), byOffset.end());
  write(data.first(byOffset.front().first));
  std::vector<qint64> offsets(static_cast<std::size_t>(parsed.count), 0);
  for (const auto &[begin, n] : byOffset) {
    // Noted before the object is written, so the offset points at its "n 0 obj".
    offsets[static_cast<std::size_t>(n)] = written;
    const DocumentObject &object = parsed.objects.at(n);
    const auto standIn = standIns.find(n);
    if (standIn == standIns.end()) {
      write(data.sliced(object.begin, object.end - object.begin));
      continue;
    }
    const PlanPdfImage &image = *standIn->second;
    // The object keeps its number, so the page's reference still finds it. PDF draws an image into
    // a unit square scaled by the page's content, so more pixels do not change its place or size
    // there.
    write(QByteArray::number(n) + " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width " +
          QByteArray::number(image.size.width()) + "\n/Height " +
          QByteArray::number(image.size.height()) + "\n/BitsPerComponent 8\n/ColorSpace " +
          (image.grey ? "/DeviceGray" : "/DeviceRGB") + "\n/Length " +
          QByteArray::number(image.length) + "\n/Filter /FlateDecode\n>>\nstream\n");
    copy(image);
    // The newline before "endstream" is not part of the data and is not counted in "/Length".
    write("\nendstream\nendobj\n");
  }
  const qint64 xref = written;
  QByteArray table = "xref\n0 " + QByteArray::number(parsed.count) + "\n0000000000 65535 f \n";
  // Each entry must be exactly 20 bytes, since readers find entries by multiplication: offset 1234
  // becomes "0000001234 00000 n " and a newline.
  for (std::size_t n = 1; n < offsets.size(); ++n)
    table += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n";
  write(table);
  // The old trailer still holds because neither the number of objects nor the root's number has
  // changed.
  write(data.sliced(parsed.trailerBegin, parsed.trailerEnd - parsed.trailerBegin));
  // Replacing images moves the table, so its new position is written in place of the old one.
  write("startxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
}

} // namespace tavrin
