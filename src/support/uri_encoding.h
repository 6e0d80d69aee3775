// Percent-encoding of URI components (UTF-8, upper-case hex).
#pragma once

#include <QString>

namespace tavrin {

// Leaves A-Z a-z 0-9 - _ . ! ~ * ' ( ) as they are and percent-encodes every other UTF-8 byte.
QString encodeUriComponent(const QString &text);

// Decodes %XX sequences as UTF-8. Throws std::invalid_argument for a malformed escape or bytes
// that are not valid UTF-8.
QString decodeUriComponent(const QString &text);

// The value of one hex digit; -1 for any other character.
int hexDigitValue(char c);

} // namespace tavrin
