#include "support/uri_encoding.h"

#include <QStringDecoder>
#include <QUrl>

#include <stdexcept>

namespace tavrin {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

QString encodeUriComponent(const QString &text) {
  // Unreserved as JavaScript's encodeURIComponent: Qt's set plus !*'().
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

QString decodeUriComponent(const QString &text) {
  if (!text.contains(QLatin1Char('%')))
    return text;
  const QByteArray in = text.toUtf8();
  QByteArray bytes;
  bytes.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      bytes += in[i];
      continue;
    }
    if (i + 2 >= in.size())
      throw std::invalid_argument("truncated percent escape");
    const int hi = hexDigitValue(in[i + 1]);
    const int lo = hexDigitValue(in[i + 2]);
    if (hi < 0 || lo < 0)
      throw std::invalid_argument("invalid percent escape");
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder.decode(bytes);
  if (decoder.hasError())
    throw std::invalid_argument("percent escapes are not valid UTF-8");
  return out;
}

} // namespace tavrin
