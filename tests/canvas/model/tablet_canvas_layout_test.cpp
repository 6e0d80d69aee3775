#include "canvas/model/tablet_canvas_layout.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// A tablet layout whose sizes are not scaled: design units are logical pixels.
ScreenScale unscaled(QSizeF screen) {
  LayoutSpec layout = LayoutSpec::forScreen(screen, TargetPlatform::mobile);
  layout.scaleDimensions = false;
  return ScreenScale(layout);
}

TEST(TabletBottomCard, TheAddPointPanelThenTheEditorThenTheListWin) {
  using C = TabletBottomCard;
  using M = MeasurementSheetMode;
  struct Case {
    bool addPoint;
    M mode;
    bool measurements;
    C expected;
  };
  const Case cases[] = {
      {true, M::editing, true, C::toolPanel},
      {false, M::editing, true, C::saveMeasurement},
      {false, M::editing, false, C::saveMeasurement},
      {false, M::viewing, true, C::measurementList},
      {false, M::viewing, false, C::none}, // no list card without measurements
  };
  for (const Case &row : cases)
    EXPECT_EQ(chooseTabletBottomCard(row.addPoint, row.mode, row.measurements), row.expected)
        << int(row.expected);
}

TEST(TabletBottomCard, CardsAreCappedOrTight) {
  const QSizeF screen(1024, 1366);
  const ScreenScale scale = unscaled(screen);
  struct Case {
    TabletBottomCard card;
    double content;
    QSizeF expected;
  };
  const Case cases[] = {
      {TabletBottomCard::toolPanel, 120, {560, 120}},       // capped: as tall as its content
      {TabletBottomCard::toolPanel, 400, {560, 182}},       // up to 182
      {TabletBottomCard::saveMeasurement, 900, {560, 460}}, // min(0.7 of 1366, 460)
      {TabletBottomCard::measurementList, 40, {720, 180}},  // tight: 720 by min(546, 180)
  };
  for (const Case &row : cases)
    EXPECT_EQ(
        tabletPanelSize(tabletBottomCardBox(row.card, screen, scale), screen, scale, row.content),
        row.expected)
        << int(row.card) << " " << row.content;
  // A narrow screen keeps 16 free on each side; a short one leaves 14 under the card.
  const QSizeF narrow(600, 300);
  EXPECT_EQ(tabletPanelSize(tabletBottomCardBox(TabletBottomCard::measurementList, narrow, scale),
                            narrow, scale, 0),
            QSizeF(568, 120));
  EXPECT_EQ(tabletPanelSize({}, narrow, scale, 1000), QSizeF(560, 286));
}

TEST(TabletEditorCard, At330WideUnderTheNoteOrLabelCap) {
  EXPECT_EQ(tabletEditorCardMaxSize({1024, 1366}, true), QSizeF(330, 560));
  EXPECT_EQ(tabletEditorCardMaxSize({1024, 1366}, false), QSizeF(330, 500));
  EXPECT_EQ(tabletEditorCardMaxSize({1024, 400}, true), QSizeF(330, 336));
  EXPECT_EQ(tabletEditorCardMaxSize({1024, 200}, false), QSizeF(330, 300));
}

} // namespace
