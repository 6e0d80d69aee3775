// The forms the host tests run the application as: a desktop window, a phone, and a tablet upright
// and on its side. Touch forms run under the mobile target.
#pragma once

#include <QSize>

namespace tavrin::test {

struct Form {
  const char *name;
  QSize size;
  bool touch;
};

inline const Form kDesktop{"Desktop", {1280, 820}, false};
inline const Form kTabletPortrait{"TabletPortrait", {1024, 1366}, true};
inline const Form kTabletLandscape{"TabletLandscape", {1366, 1024}, true};
inline const Form kPhone{"Phone", {390, 844}, true};
// The narrowest phone held upright, and a phone turned on its side.
inline const Form kPhoneNarrow{"PhoneNarrow", {320, 568}, true};
inline const Form kPhoneLandscape{"PhoneLandscape", {844, 390}, true};

} // namespace tavrin::test
