#include "support/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tavrin {

namespace {

std::string fixedChars(double magnitude, int digits) {
  // Exact expansions of a double below 1e21 need at most 22 + 1074 characters.
  std::string buf(1200, '\0');
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                           std::chars_format::fixed, digits);
  buf.resize(static_cast<size_t>(res.ptr - buf.data()));
  return buf;
}

// Adds one unit in the last place of a digit string such as "12.99".
std::string incrementLastDigit(std::string text) {
  for (auto i = static_cast<std::ptrdiff_t>(text.size()) - 1; i >= 0; --i) {
    char &c = text[static_cast<size_t>(i)];
    if (c == '.')
      continue;
    if (c != '9') {
      ++c;
      return text;
    }
    c = '0';
  }
  return "1" + text;
}

// True when the exact decimal value of `magnitude` ends with the digit 5 one place past
// `digits`: the only case where rounding half to even and half away from zero differ.
bool isExactTie(double magnitude, int digits) {
  const std::string next = fixedChars(magnitude, digits + 1);
  if (next.empty() || next.back() != '5')
    return false;
  const std::string exact = fixedChars(magnitude, 1100);
  const size_t point = exact.find('.');
  const size_t tieDigit = point + static_cast<size_t>(digits) + 1;
  if (exact[tieDigit] != '5')
    return false;
  return exact.find_first_not_of('0', tieDigit + 1) == std::string::npos;
}

} // namespace

std::string toStringAsFixed(double value, int fractionDigits) {
  if (fractionDigits < 0 || fractionDigits > 20)
    throw std::invalid_argument("fractionDigits must be in 0..20");
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value) || std::fabs(value) >= 1e21)
    return doubleToString(value);
  const double magnitude = std::fabs(value);
  std::string text = fixedChars(magnitude, fractionDigits);
  if (isExactTie(magnitude, fractionDigits)) {
    // to_chars rounded the tie to even; away from zero means up when it went down.
    const std::string truncated = fixedChars(magnitude, fractionDigits + 1);
    const std::string down = truncated.substr(0, truncated.size() - (fractionDigits == 0 ? 2 : 1));
    if (text == down)
      text = incrementLastDigit(down);
  }
  return std::signbit(value) ? "-" + text : text;
}

std::string doubleToString(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0)
    return std::signbit(value) ? "-0.0" : "0.0";

  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string sci(buf, res.ptr);
  const size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::stoi(sci.substr(e + 1));
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1; // position of the decimal point relative to the digits

  std::string out;
  if (k <= n && n <= 21) {
    out = digits + std::string(static_cast<size_t>(n - k), '0') + ".0";
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    out = digits.substr(0, 1);
    if (k > 1)
      out += "." + digits.substr(1);
    out += "e";
    out += (n - 1 >= 0 ? "+" : "-");
    out += std::to_string(std::abs(n - 1));
  }
  return value < 0 ? "-" + out : out;
}

} // namespace tavrin
