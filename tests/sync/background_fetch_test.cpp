// Background fetch on this desktop build: not configured, and the log names the system it runs on.
#include "log_capture.h"
#include "sync/local_state_reset.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(BackgroundFetch, IsSkippedWithTheSystemItRunsOnNamed) {
  EXPECT_FALSE(backgroundFetchSupported());
  test::LogCapture log("tavrin.sync");
  configureBackgroundFetch();
  ASSERT_EQ(log.count("BackgroundFetch not supported on "), 1);
#if defined(Q_OS_LINUX)
  EXPECT_GE(log.find("BackgroundFetch not supported on Linux; skipping configure."), 0);
  EXPECT_EQ(log.count("macOS"), 0);
#endif
}

} // namespace
} // namespace tavrin
