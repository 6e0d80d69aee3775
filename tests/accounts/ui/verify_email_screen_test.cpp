#include "accounts/ui/verify_email_screen.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(FormatCountdown, MinutesColonTwoDigitSeconds) {
  const struct {
    int seconds;
    const char *text;
  } cases[] = {{60, "1:00"}, {59, "0:59"}, {10, "0:10"}, {9, "0:09"}, {1, "0:01"},
               {0, "0:00"},  {125, "2:05"}, {-3, "0:00"}};
  for (const auto &c : cases)
    EXPECT_EQ(formatCountdown(c.seconds), QString(c.text)) << c.seconds;
}

} // namespace
} // namespace tavrin
