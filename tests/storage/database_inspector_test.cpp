/*
 * Feeds hand-built entities to the inspector's display functions and compares the resulting text,
 * colours and counts. No database is opened; a temporary directory serves only to make one
 * original file missing and then present.
 */
#include "storage/database_inspector_model.h"
#include "storage_fixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::inspector;
using test::samplePageAt;

TEST(DatabaseInspector, DisplayRules) {
  // There is no KB step: 1023 still prints as bytes, while 1024 / 1048576 is about 0.001 and so
  // prints as 0.00 MB.
  const struct {
    double bytes;
    const char *text;
  } sizes[] = {{0, "0 B"},        {1023, "1023 B"},           {1024, "0.00 MB"},
               {2048, "0.00 MB"}, {1048576 * 1.5, "1.50 MB"}, {1073741824.0, "1.00 GB"}};
  for (const auto &s : sizes)
    EXPECT_EQ(fmtBytes(s.bytes), s.text) << s.bytes;
  EXPECT_EQ(shortHash(QString(64, 'a')), QString(12, 'a') + "…");
  EXPECT_EQ(shortHash("abc"), "abc");
  EXPECT_EQ(statusColor("Completed"), kGreen);
  EXPECT_EQ(statusColor("DONE"), kGreen);
  EXPECT_EQ(statusColor("archived"), kBlueGrey);
  EXPECT_EQ(statusColor("ongoing"), kBlue);

  const std::vector<PageEntity> pages{
      samplePageAt("a", "https://s/a", ""), samplePageAt("b", "", "/l/b"),
      samplePageAt("c", "", "", "/l/src"), samplePageAt("d", "", "", "")};
  // Page a counts as server, b and c as local (c has only its last path set), and d as having no
  // source.
  EXPECT_EQ(pageSourceCounts(pages), (PageSourceCounts{1, 2, 1}));
  EXPECT_EQ(pageHint(pages[3]), "No local data & no serverPath → MISSING SOURCE");
  EXPECT_EQ(pageHint(pages[2]), "Has local data → if serverPath empty this page is PENDING upload");

  MeasurementEmb m;
  EXPECT_FALSE(measurementValue(m));
  m.area = 12.5;
  EXPECT_EQ(measurementValue(m), (std::pair<QString, QString>{"area", "12.500"}));
  // The area is still set here, so this also pins that a length wins over an area.
  m.linearDistance = 3;
  EXPECT_EQ(measurementValue(m), (std::pair<QString, QString>{"length", "3.000"}));

  QTemporaryDir dir;
  ProjectEntity p = test::sampleProject("p1");
  p.originalLocalPath = std::nullopt;
  EXPECT_EQ(originalLocalText(p), "no");
  p.originalLocalPath = dir.filePath("gone.pdf");
  EXPECT_EQ(originalLocalText(p), "yes (missing)");
  // Opening for writing creates the file, and the temporary QFile closes it at the end of the
  // statement.
  QFile(*p.originalLocalPath).open(QIODevice::WriteOnly);
  EXPECT_EQ(originalLocalText(p), "yes (exists)");
}

TEST(DatabaseInspectorModel, PayloadOfAnySizeShowsItsStartAndWhatIsLeft) {
  OutboxTaskEntity task;
  task.setPayload(Map{{"a", 1}, {"b", Map::array({true, "x,y"})}});
  EXPECT_EQ(payloadText(task), QString("{\n  \"a\": 1,\n  \"b\": [\n    true,\n    \"x,y\"\n  ]\n}"));

  // Nested 300,000 levels deep: a formatter that recursed per level could exhaust the stack, and
  // indentation would swell the output far past the 70 KB allowed below.
  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  task.payloadJson = QString::fromStdString(R"({"a":)" + deep + "}");
  const QString shown = payloadText(task).value_or(QString());
  EXPECT_LE(shown.size(), 70 * 1024);
  EXPECT_TRUE(shown.startsWith("{\n  \"a\": [\n    [")) << shown.left(40).toStdString();
  EXPECT_TRUE(shown.contains(QRegularExpression("\\n… \\d+ more bytes not shown$")));
}
