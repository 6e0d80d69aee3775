/*
 * Checks that a log line is produced only for an enabled category, first with the default switches
 * and then with Qt logging rules that override them.
 */
#include "app/model/logger.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(LoggerTest, OnlyEnabledCategoriesPrintUnderTheirTagOrCategory) {
  struct Case {
    const char *category;
    const char *tag;
    std::optional<QString> line;
  };
  // The tag goes in the brackets, and an empty tag gives way to the category name. Disabled and
  // unknown categories give no line at all.
  const Case cases[] = {
      {"SYNC", "Outbox", "[Outbox] sent"},
      {"SYNC", "", "[SYNC] sent"},
      {"GENERAL", "", std::nullopt},
      {"SYNC_DELTA_PAGES", "Delta", std::nullopt},
      {"sync", "", std::nullopt}, // names are exact
      {"NOT_A_CATEGORY", "", std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Logger::line(c.category, "sent", c.tag), c.line) << c.category << " " << c.tag;
    EXPECT_EQ(Logger::isEnabled(c.category), c.line.has_value()) << c.category;
  }
}

TEST(LoggerTest, LoggingRulesSwitchCategoriesOnAndOff) {
  // Both defaults are reversed here.
  QLoggingCategory::setFilterRules("tavrin.sync.pages.debug=true\ntavrin.sync.debug=false");
  EXPECT_EQ(Logger::line("SYNC_DELTA_PAGES", "sent", "Delta"), "[Delta] sent");
  EXPECT_FALSE(Logger::isEnabled("SYNC"));
  // Filter rules hold for the whole process, so clearing them restores the defaults for later
  // tests too.
  QLoggingCategory::setFilterRules({});
  EXPECT_FALSE(Logger::isEnabled("SYNC_DELTA_PAGES"));
  EXPECT_TRUE(Logger::isEnabled("SYNC"));
}

} // namespace
} // namespace tavrin
