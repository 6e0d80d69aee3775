#include "export/ui/share_preview_screen_desktop.h"

#include "app/ui/app_theme.h"
#include "canvas/model/canvas_fakes.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/share_preview_close_button.h"
#include "screen_checks.h"
#include "widget_grab.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

CanvasMeasurement shape(const QString &uid, CanvasMeasurmentType type, const QString &label,
                        QColor color, double quantity) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = label,
                                    .measurementType = type,
                                    .pointCount = 3,
                                    .points = {{0, 0}, {120, 0}, {120, 80}},
                                    .outlineColor = color,
                                    .fillColor = color,
                                    .area = quantity,
                                    .linearDistance = quantity});
}

ProjectPage openPage() {
  ProjectPage page;
  page.uid = "P1";
  page.projectUID = "p1";
  page.scale = Scale{.uniformFactor = 0.1};
  page.measurements = {
      shape("a1", CanvasMeasurmentType::areaMeasurement, "Kitchen", QColor(0x0F83FF), 212.5),
      shape("l1", CanvasMeasurmentType::linearMeasurement, "Skirting", QColor(0xFF3B30), 64.25),
      shape("c1", CanvasMeasurmentType::countMarker, "Sockets", QColor(0x00B51E), 0)};
  return page;
}

QByteArray capturedPng() {
  QImage plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  plan.scaledToWidth(900, Qt::SmoothTransformation).save(&buffer, "PNG");
  return bytes;
}

struct PreviewRig {
  PageListRig rig{openPage()};
  MeasurementRowServices services{rig.providers, rig.canvas, rig.pageList, rig.snackbar,
                                  [](const ProjectPage &) { return nullptr; }};
  int closed = 0;

  PreviewRig() { rig.pageList.replaceAllMeasurements(openPage().measurements); }
  std::unique_ptr<SharePreviewScreenDesktop> screen() {
    auto screen =
        std::make_unique<SharePreviewScreenDesktop>(services, capturedPng(), [this] { ++closed; });
    screen->resize(1280, 820);
    screen->show();
    return screen;
  }
};

// Presses at `from` on the card, moves the pointer to `to` (both global), releases.
void dragOn(DraggableResizableCard *card, QPoint from, QPoint to) {
  QTest::mousePress(card, Qt::LeftButton, {}, card->mapFromGlobal(from));
  QTest::mouseMove(card, card->mapFromGlobal(to));
  QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFromGlobal(to));
}

TEST(SharePreviewScreenDesktop, CardStartsCentredEightyAboveTheBottom) {
  PreviewRig preview;
  ASSERT_EQ(preview.rig.pageList.state().size(), 3u);
  const auto screen = preview.screen();
  SharePreviewCanvasDesktop *canvas = screen->canvas();
  ASSERT_NE(canvas->card(), nullptr);
  EXPECT_DOUBLE_EQ(canvas->cardHeight(), 3 * 56 + 32);
  EXPECT_EQ(canvas->card()->pos(),
            QPoint((canvas->width() - 520) / 2, int(canvas->height() - canvas->cardHeight() - 80)));
  EXPECT_DOUBLE_EQ(canvas->card()->width(), 520);
}

TEST(SharePreviewScreenDesktop, CardFollowsTheDragAndTheCornerScalesIt) {
  PreviewRig preview;
  const auto screen = preview.screen();
  SharePreviewCanvasDesktop *canvas = screen->canvas();
  DraggableResizableCard *card = canvas->card();
  ASSERT_NE(card, nullptr);
  const QPoint start = card->pos();
  const QPoint grip = card->mapToGlobal(QPoint(120, 30));
  dragOn(card, grip, grip + QPoint(-100, -60));
  EXPECT_EQ(card->pos(), start + QPoint(-100, -60));

  const QPoint handle = card->mapToGlobal(card->resizeHandleRect().center().toPoint());
  dragOn(card, handle, handle + QPoint(100, 40)); // 200 to the right add 1.0
  EXPECT_DOUBLE_EQ(canvas->cardPose().scale, 1.5);
  EXPECT_EQ(card->pos(), start + QPoint(-100, -60)); // the top-left corner stays
  EXPECT_EQ(card->width(), 780);

  const QPoint grown = card->mapToGlobal(card->resizeHandleRect().center().toPoint());
  dragOn(card, grown, grown + QPoint(-1000, 0));
  EXPECT_DOUBLE_EQ(canvas->cardPose().scale, CardFrame::kMinScale);
}

TEST(SharePreviewScreenDesktop, CloseButtonClosesAndNoMeasurementsMeansNoCard) {
  PreviewRig preview;
  const auto screen = preview.screen();
  QTest::mouseClick(screen->canvas()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(preview.closed, 1);

  ASSERT_NE(screen->canvas()->card(), nullptr);
  preview.rig.pageList.clear();
  EXPECT_EQ(screen->canvas()->card(), nullptr);
}

TEST(SharePreviewScreenDesktop, ScreenshotsWithTheCardInBothThemes) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    PreviewRig preview;
    const auto screen = preview.screen();
    QTest::qWait(50);
    const Grab grab =
        grabToPng(*screen, dark ? "share_preview_desktop_dark" : "share_preview_desktop_light");
    EXPECT_FALSE(grab.path.isEmpty());
    EXPECT_GT(grab.colours, 100);
  }
  AppTheme::light().apply();
}

TEST(SharePreviewScreenDesktop, ReadableAndNamedInBothThemes) {
  PreviewRig preview;
  walkScreen("share_preview_desktop_walk", [&](QWidget &window) {
    window.layout()->addWidget(
        new SharePreviewScreenDesktop(preview.services, capturedPng(), [] {}));
  });
}

} // namespace
