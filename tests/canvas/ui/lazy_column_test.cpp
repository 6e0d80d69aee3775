/*
 * Exercises a column that builds row widgets only for the visible band and positions the others by
 * arithmetic. Rows are given as a key, a factory and an optional refresh; the key decides whether
 * a widget survives a new list.
 */
#include "canvas/ui/lazy_column.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// `count` labels of `height` each; `made` counts the widgets made.
std::vector<LazyColumn::Row> labels(int count, int height, int &made, const QString &prefix = "r") {
  // The factories hold `made` by reference, so the counter must live as long as the column may
  // still build rows.
  std::vector<LazyColumn::Row> rows;
  for (int index = 0; index < count; ++index)
    rows.push_back({prefix + QString::number(index), 10, 0, [&made, index, height] {
                      ++made;
                      auto *label = new QLabel(QString("Row %1").arg(index));
                      label->setAccessibleName(label->text());
                      label->setFixedHeight(height);
                      return label;
                    }});
  return rows;
}

// A column `band` tall showing `count` labels of 30 from its top.
struct LabelColumn {
  LabelColumn(int count, int band) {
    column.resize(200, band);
    column.setVisibleBand(0, band);
    column.setRows(labels(count, 30, made));
  }
  LazyColumn column;
  int made = 0;
};

// Carries out pending deleteLater calls at once, since no event loop runs here to do it.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(LazyColumn, MakesOnlyTheRowsInTheBandAndCountsTheRestByHeight) {
  LazyColumn column;
  column.resize(200, 100);
  column.setContentsMargins(0, 8, 0, 0);
  column.setSpacing(2);
  int made = 0;
  column.setVisibleBand(0, 100);
  column.setRows(labels(1000, 30, made));
  // Row tops are 8, 40, 72 and 104, so the fourth lies below the band.
  EXPECT_EQ(made, 3); // 8 + 3 × 32 reaches past 100
  EXPECT_NE(column.made("r2"), nullptr);
  EXPECT_EQ(column.made("r3"), nullptr);
  EXPECT_EQ(column.made("r1")->geometry(), QRect(0, 40, 200, 30));
  // Unmade rows count with the height their kind measured.
  EXPECT_EQ(column.contentHeight(), 8 + 1000 * 32 - 2);
  EXPECT_EQ(column.topOf("r500"), 8 + 500 * 32);

  // The band is now 16008 to 16048. r500 starts at 16008 and r501 at 16040, while r502 would start
  // at 16072.
  column.setVisibleBand(8 + 500 * 32, 8 + 500 * 32 + 40);
  runDeferredDeletes();
  EXPECT_EQ(column.made("r0"), nullptr); // scrolled away
  ASSERT_NE(column.made("r500"), nullptr);
  EXPECT_EQ(column.made("r500")->accessibleName(), "Row 500");
  EXPECT_EQ(column.made("r500")->y(), 8 + 500 * 32);
  EXPECT_NE(column.made("r501"), nullptr);
  EXPECT_EQ(column.made("r502"), nullptr);
}

TEST(LazyColumn, KeepsAMadeRowWhoseKeyStaysAndRefreshesIt) {
  LabelColumn shown(5, 100);
  LazyColumn &column = shown.column;
  int &made = shown.made;
  QWidget *first = column.made("r0");
  ASSERT_NE(first, nullptr);
  // Four rows fit the band at first, with tops at 0, 30, 60 and 90. Only r0 keeps its key, so
  // three are built anew, and its replacement factory must not run.
  made = 0;
  auto rows = labels(5, 30, made, "s");
  rows[0] = {"r0", 10, 0, [] { return new QLabel; },
             [](QWidget *kept) { static_cast<QLabel *>(kept)->setText("refreshed"); }};
  column.setRows(std::move(rows));
  EXPECT_EQ(column.made("r0"), first);
  EXPECT_EQ(static_cast<QLabel *>(first)->text(), "refreshed");
  EXPECT_EQ(made, 3); // the other rows in the band, under new keys
  EXPECT_EQ(column.made("r1"), nullptr);
}

TEST(LazyColumn, ARowThatGrowsMovesTheRowsBelow) {
  LabelColumn shown(3, 200);
  LazyColumn &column = shown.column;
  // Qt posts a layout request to a parent without a layout only while that parent is visible.
  column.show();
  column.made("r0")->setFixedHeight(60);
  QCoreApplication::sendPostedEvents(&column, QEvent::LayoutRequest);
  EXPECT_EQ(column.made("r1")->y(), 60);
  EXPECT_EQ(column.contentHeight(), 120);
}

} // namespace
