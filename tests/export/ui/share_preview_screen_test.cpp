// The phone and tablet share preview, its sheet, and widget captures.
#include "export/ui/share_preview_screen.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "export/model/share_capture.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/share_bottom_sheet.h"
#include "export/ui/share_preview_screen_desktop.h"
#include "export/ui/share_widget_capture.h"
#include "fake_share_sheet.h"
#include "screen_checks.h"
#include "share_preview_fixture.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QSize kPhone(390, 844), kTablet(1024, 1366);

// Empty or unreadable bytes give a null image, whose size matches none of the expected ones.
QImage decoded(const QByteArray &bytes) { return QImage::fromData(bytes); }

// Under the tablet and phone override.
struct TouchPreviewRig : SharePreviewRig {
  MobileTarget mobile;
  // Shared with the screen, so the test can read what was handed over after the share has
  // finished.
  std::shared_ptr<FakeShareSheet> sheet = std::make_shared<FakeShareSheet>();
  int closed = 0;

  std::unique_ptr<SharePreviewScreen> screen(QSize size = kPhone, QByteArray png = capturedPng()) {
    auto screen = std::make_unique<SharePreviewScreen>(services, png, sheet, [this] { ++closed; });
    screen->resize(size);
    screen->show();
    return screen;
  }
  // "Share" pressed once the preview shows: the picture handed to the share sheet.
  QImage share(SharePreviewScreen &screen) {
    // Runs the event loop briefly so pending layout and paint events are handled before the
    // capture. If nothing reached the sheet, the result is a null image for the caller to test.
    QTest::qWait(20);
    runTask(screen.handleSharePressed());
    return sheet->shares.empty() ? QImage() : decoded(sheet->shares.back().bytes);
  }
};

// Lets a test feed the preview a plan whose pixels it knows. PNG is lossless, so the colours reach
// the screen unchanged.
QByteArray pngOf(const QImage &image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// A trackpad pinch on the card: begin, one zoom step of `delta`, end.
void pinch(DraggableResizableCard *card, double delta) {
  const QPointF local(60, 30);
  const QPointF global = card->mapToGlobal(local);
  const auto *device = QPointingDevice::primaryPointingDevice();
  // The value matters for the zoom step; begin and end carry zero and just frame the gesture, as a
  // real trackpad does.
  for (const auto &[type, value] :
       {std::pair{Qt::BeginNativeGesture, 0.0}, std::pair{Qt::ZoomNativeGesture, delta},
        std::pair{Qt::EndNativeGesture, 0.0}}) {
    QNativeGestureEvent event(type, device, 2, local, local, global, value, {});
    // sendEvent delivers at once and leaves ownership with the caller, so the event can live on
    // the stack and the new scale can be read as soon as pinch returns.
    QCoreApplication::sendEvent(card, &event);
  }
}

TEST(WidgetCapture, RendersAtTheCaptureRatioNotTheScreens) {
  struct Case {
    QSize widget;
    double dpr, multiplier;
    QSize pixels;
  };
  // The pixel size is widget size * device ratio * multiplier: 400 * 2 * 3 = 2400. In the second
  // case 844 * 3 * 2.5 = 6330 exceeds the cap, so the ratio drops to 4096 / 844, about 4.853, and
  // the width becomes 390 * 4.853, rounded to 1893.
  const Case cases[] = {
      {{400, 300}, 2, 3, {2400, 1800}},   // the canvas screenshot
      {{390, 844}, 3, 2.5, {1893, 4096}}, // the composed preview, capped at 4096
  };
  for (const Case &c : cases) {
    QWidget widget;
    widget.setStyleSheet("background: #0F83FF");
    widget.setAttribute(Qt::WA_StyledBackground);
    widget.resize(c.widget);
    // The ratios are passed in, so the result does not depend on the screen the test runs on.
    const QImage image = decoded(runTask(ShareService::captureWidgetAsPng(
        &widget, {.multiplier = c.multiplier, .devicePixelRatio = c.dpr})));
    EXPECT_EQ(image.size(), c.pixels);
    // The right size alone would also fit a blank picture; the centre pixel shows that the widget
    // itself was painted.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0x0F83FF));
  }
  // Without a widget the capture finishes with empty bytes, which callers can take as nothing to
  // share.
  EXPECT_TRUE(runTask(ShareService::captureWidgetAsPng(nullptr)).isEmpty());
}

TEST(WidgetCapture, TheLogoStampsTheFooterInTheCorner) {
  QWidget widget;
  widget.setStyleSheet("background: white");
  widget.setAttribute(Qt::WA_StyledBackground);
  widget.resize(400, 300);
  const auto logo = SvgToPicture::loadPreserveAspect();
  ASSERT_TRUE(logo);
  // The same widget is captured without and with the logo, so a difference between the two
  // pictures comes from the stamp.
  const QImage plain = decoded(runTask(ShareService::captureWidgetAsPng(&widget, {})));
  const QImage stamped =
      decoded(runTask(ShareService::captureWidgetAsPng(&widget, {.logo = logo})));
  ASSERT_EQ(plain.size(), stamped.size());
  const auto colours = [](const QImage &image, QRect area) {
    return colourCount(image.copy(area));
  };
  // Bottom-left carries the footer, the top-right does not change.
  const QRect corner(0, plain.height() * 3 / 4, plain.width() / 3, plain.height() / 4);
  // A plain white widget has a single colour here, so the many colours after stamping can only be
  // the footer.
  EXPECT_EQ(colours(plain, corner), 1);
  EXPECT_GT(colours(stamped, corner), 10);
  const QRect far(plain.width() * 2 / 3, 0, plain.width() / 3, plain.height() / 4);
  EXPECT_EQ(stamped.copy(far), plain.copy(far));
}

TEST(SharePreviewScreen, PinchStopsAtHalfAndTheCornerAtThree) {
  TouchPreviewRig preview;
  const auto screen = preview.screen();
  DraggableResizableCard *card = screen->card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(screen->cardPose().offset, SharePreviewScreen::kCardStart);
  // A zoom step multiplies the scale by 1 + delta: 1.0 * 0.4 = 0.4, which is raised to the
  // minimum.
  pinch(card, -0.6); // 1.0 → 0.4
  EXPECT_DOUBLE_EQ(screen->cardPose().scale, CardFrame::kMinScale);

  // The step starts from the clamped 0.5, not from the 0.4 asked for: 0.5 * 2 = 1.0. Had the scale
  // kept 0.4, this would give 0.8.
  pinch(card, 1.0); // 0.5 → 1.0
  EXPECT_DOUBLE_EQ(screen->cardPose().scale, 1.0);
  const QPoint handle = card->mapToGlobal(card->resizeHandleRect().center().toPoint());
  // At the rate of 200 per 1.0 seen in the desktop test, 500 would add 2.5 and reach 3.5, beyond
  // the maximum.
  dragOn(card, handle, handle + QPoint(500, 0));
  EXPECT_DOUBLE_EQ(screen->cardPose().scale, CardFrame::kMaxScale);
}

TEST(SharePreviewScreen, TheCardDroppedAtTheDeleteThresholdIsGone) {
  TouchPreviewRig preview;
  const auto screen = preview.screen();
  DraggableResizableCard *card = screen->card();
  ASSERT_NE(card, nullptr);
  // The height for three rows at scale 1.0, which holds because this fresh card has not been
  // resized.
  const double height = SharePreviewCanvasDesktop::cardHeightFor(3);
  const double bottom = screen->cardPose().offset.y() + height;
  // One short of the threshold: the zone stays hidden and the card stays.
  const int gap = int(std::lround(screen->deleteThreshold() - bottom));
  const QPoint grip = card->mapToGlobal(QPoint(100, 30));
  dragOn(card, grip, grip + QPoint(0, gap - 1));
  EXPECT_FALSE(screen->isNearDeleteZone());
  // The same pointer shows that the release neither removed the card nor built a new one.
  ASSERT_EQ(screen->card(), card);

  // Exactly at it: the zone shows while dragging, releasing removes the card for good.
  const QPoint grip2 = card->mapToGlobal(QPoint(100, 30));
  // The drag is spelled out instead of using dragOn, because the delete zone has to be checked
  // while the button is still down.
  QTest::mousePress(card, Qt::LeftButton, {}, card->mapFromGlobal(grip2));
  QTest::mouseMove(card, card->mapFromGlobal(grip2 + QPoint(0, 1)));
  EXPECT_TRUE(screen->isNearDeleteZone());
  // The point is mapped again here, since the card has followed the pointer and its local
  // coordinates have shifted.
  QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFromGlobal(grip2 + QPoint(0, 1)));
  EXPECT_EQ(screen->card(), nullptr);
  EXPECT_FALSE(screen->isCardVisible());
  // New measurements would normally fill a card, but one the user dropped in the delete zone must
  // not return. The old card pointer is not used after the release.
  preview.rig.pageList.replaceAllMeasurements(sharedPage().measurements);
  EXPECT_EQ(screen->card(), nullptr);
}

TEST(SharePreviewScreen, ShareSendsTheCompositionOrTheImageAlone) {
  TouchPreviewRig preview;
  const auto screen = preview.screen();
  QTest::qWait(20);
  // Works out the expected picture size from the widget with the same capture functions and the
  // preview's multiplier of 2.5, so the checks hold on screens of different pixel ratios.
  const auto pixelsOf = [](QWidget *widget) {
    const double ratio =
        ShareService::captureRatio(widget->size(), widget->devicePixelRatioF(), 2.5);
    return ShareService::capturePixelSize(widget->size(), ratio);
  };
  runTask(screen->handleSharePressed());
  ASSERT_EQ(preview.sheet->shares.size(), 1u);
  // A reference into the sheet's record; the checks that use it come before the second share adds
  // another entry.
  const auto &withCard = preview.sheet->shares.back();
  EXPECT_EQ(withCard.mimeType, "image/jpeg");
  EXPECT_TRUE(QFileInfo(withCard.path).fileName().startsWith("composition_"));
  EXPECT_TRUE(withCard.path.endsWith(".jpg"));
  // The folder holding the shared file must not be readable by the group or by others, so the
  // masked permissions have to be empty.
  EXPECT_EQ(withCard.folderPermissions & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
  EXPECT_EQ(decoded(withCard.bytes).size(), pixelsOf(screen->composition()));
  // Once the task has finished, the sharing flag and the button's spinner must be down again, or
  // the button would look busy after a completed share.
  EXPECT_FALSE(screen->isSharing());
  EXPECT_FALSE(screen->shareButton()->isLoading());

  // Without measurements there is no card, and the image goes alone.
  preview.openPageWithout();
  EXPECT_EQ(screen->card(), nullptr);
  runTask(screen->handleSharePressed());
  ASSERT_EQ(preview.sheet->shares.size(), 2u);
  EXPECT_EQ(decoded(preview.sheet->shares.back().bytes).size(), pixelsOf(screen->imageView()));
  // Makes the size check above meaningful: if both widgets gave the same size, it could not tell
  // the image alone from the composition.
  EXPECT_NE(pixelsOf(screen->imageView()), pixelsOf(screen->composition()));
}

// What a person receives: the plan across the whole width from the top, the card where it stands,
// and none of the card's grip or corner handle, which are there to move it on screen.
TEST(SharePreviewScreen, TheSharedPictureHasThePlanAndTheCardWithoutItsHandles) {
  // A plan of one flat green makes it easy to tell the plan from the card and the background at a
  // single pixel.
  const QColor planGreen(0x00B51E);
  QImage plan(900, 600, QImage::Format_RGB32);
  plan.fill(planGreen);
  // Compares the summed channel differences with some room, because the shared picture is a JPEG
  // and its colours are not exact.
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           48;
  };
  for (const QSize size : {kPhone, kTablet}) {
    SCOPED_TRACE(size.width());
    TouchPreviewRig preview;
    const auto screen = preview.screen(size, pngOf(plan));
    const QImage shared = preview.share(*screen);
    ASSERT_FALSE(shared.isNull());
    QWidget *composition = screen->composition();
    // Picture pixels per logical unit, so points can be given in the composition's coordinates for
    // both screen sizes.
    const double ratio = double(shared.width()) / composition->width();
    // The colour at a point of the composition.
    const auto colourAt = [&](QPointF logical) {
      return shared.pixelColor((logical * ratio).toPoint());
    };
    // The plan fills the width and keeps its 900 by 600 shape, so a composition 390 wide has a
    // plan 260 high.
    const double width = composition->width(), planHeight = width * 600 / 900;
    // Points close to both side edges, two units from the top, would catch a margin around the
    // plan.
    for (const double x : {1.0, width / 2, width - 2})
      EXPECT_TRUE(near(colourAt({x, 2}), planGreen)) << x;
    // Just below the plan the green must end; otherwise the picture was stretched or enlarged.
    EXPECT_FALSE(near(colourAt({width / 2, planHeight + 20}), planGreen));

    DraggableResizableCard *card = screen->card();
    ASSERT_NE(card, nullptr);
    const QRect cardBox(card->mapTo(composition, QPoint()), card->size());
    EXPECT_EQ(cardBox.topLeft(), SharePreviewScreen::kCardStart.toPoint());
    const QColor cardColour = AppTheme::current().card;
    EXPECT_TRUE(near(colourAt(cardBox.topLeft() + QPointF(60, 12)), cardColour));
    // Six units left of the card the plan shows again, so the card was drawn at its place and not
    // spread wider.
    EXPECT_TRUE(near(colourAt({cardBox.left() - 6.0, cardBox.top() + 60.0}), planGreen));
    // The card's top strip, where the grip and the handle stand on screen, is plain card.
    const QRectF strip(cardBox.left() + 10, cardBox.top() + 12, cardBox.width() - 20, 40);
    int marks = 0;
    // The step of 1 / ratio moves by one picture pixel, so a thin line of the grip or handle is
    // not skipped over.
    for (double y = strip.top(); y < strip.bottom(); y += 1 / ratio)
      for (double x = strip.left(); x < strip.right(); x += 1 / ratio)
        marks += !near(colourAt({x, y}), cardColour);
    EXPECT_EQ(marks, 0);
    // On screen they are back once the share is done.
    const QImage onScreen = card->grab().toImage();
    EXPECT_GT(colourCount(onScreen.copy(QRect(10, 12, card->width() - 20, 40))), 10);
  }
}

// The plan goes out as sharp as the picture is made, not as the screen shows it: thin lines a
// screen pixel cannot tell apart still stand apart in the shared picture.
TEST(SharePreviewScreen, TheSharedPlanKeepsTheDetailOfThePictureSize) {
  QImage plan(900, 600, QImage::Format_RGB32);
  plan.fill(Qt::white);
  // Each third column is black, giving 300 lines over 900 columns. At a logical width of 390 a
  // line and its gap share about 1.3 units, too little to keep them apart.
  for (int x = 0; x < plan.width(); x += 3)
    for (int y = 0; y < plan.height(); ++y)
      plan.setPixel(x, y, qRgb(0, 0, 0));
  TouchPreviewRig preview;
  preview.openPageWithout(); // the image alone
  const auto screen = preview.screen(kPhone, pngOf(plan));
  const QImage shared = preview.share(*screen);
  // The picture needs clearly more pixels than the phone's logical width, or the lines could not
  // survive. With a device ratio of 1 and a multiplier of 2.5, a width of 390 gives 975.
  ASSERT_GT(shared.width(), 2 * kPhone.width());
  int darkest = 255, lightest = 0;
  // One row across the middle half is enough, because the lines run vertically, and it keeps clear
  // of the side edges.
  for (int x = shared.width() / 4; x < shared.width() * 3 / 4; ++x) {
    const int grey = qGray(shared.pixel(x, shared.height() / 8));
    darkest = std::min(darkest, grey);
    lightest = std::max(lightest, grey);
  }
  // Lines blurred together would settle near a grey of 170, the mean of one black and two white
  // columns, with little spread. Sharp ones keep most of the range from 0 to 255.
  EXPECT_GT(lightest - darkest, 150);
}

TEST(SharePreviewScreen, ABackgroundDragSlidesTheImage) {
  TouchPreviewRig preview;
  const auto screen = preview.screen();
  QWidget *image = screen->imageView();
  const QPoint from = image->mapTo(screen->composition(), QPoint(200, 60));
  QTest::mousePress(image, Qt::LeftButton, {}, QPoint(200, 60));
  // The move and release are given in the composition's coordinates, since the image slides during
  // the drag and points mapped through it would slide too.
  QTest::mouseMove(screen->composition(), from + QPoint(0, 120));
  QTest::mouseRelease(screen->composition(), Qt::LeftButton, {}, from + QPoint(0, 120));
  EXPECT_DOUBLE_EQ(screen->imageOffsetY(), 120);
  EXPECT_EQ(image->y(), 120);
}

struct SheetRig {
  MobileTarget mobile;
  QWidget viewport;
  std::vector<QByteArray> previews;
  // Left empty, it stands for a page without an image background.
  std::optional<FullPagePainter> page;

  SheetRig() {
    viewport.setStyleSheet("background: #00B51E");
    viewport.setAttribute(Qt::WA_StyledBackground);
    viewport.resize(400, 300);
  }
  // The callbacks read the rig when they are called, so a test can set the page after the sheet
  // exists. They capture the rig by pointer, so it must outlive the sheet.
  ShareBottomSheetServices services() {
    return {.boundary = &viewport,
            .fullPage = [this] { return page; },
            .openPreview = [this](const QByteArray &png) { previews.push_back(png); },
            .devicePixelRatio = 2};
  }
};

TEST(ShareBottomSheet, ScreenshotAndFullPageOpenThePreview) {
  SheetRig rig;
  ShareBottomSheet sheet(rig.services());
  runTask(sheet.captureScreenshot());
  ASSERT_EQ(rig.previews.size(), 1u);
  // The viewport of 400 x 300 is captured at device ratio 2 and multiplier 3, which stays under
  // the cap: 2400 x 1800.
  EXPECT_EQ(decoded(rig.previews[0]).size(), QSize(2400, 1800));
  EXPECT_FALSE(sheet.isCapturingScreenshot());

  // No image background: nothing opens.
  runTask(sheet.captureFullPage());
  EXPECT_EQ(rig.previews.size(), 1u);

  // A 1000 x 800 page at ratio 2 and multiplier 4: capped at 4096 wide.
  QImage page(2000, 1600, QImage::Format_RGB32);
  page.fill(Qt::white);
  rig.page = FullPagePainter{.background = ImageBackground{.image = page, .pixelRatio = 0}};
  // The sheet is never shown in this test, so isVisible() would be false for each spinner.
  // isHidden() tells whether the spinner itself was hidden.
  const auto spinning = [&] {
    const auto spinners = sheet.findChildren<AdaptiveIndicator *>();
    return std::count_if(spinners.begin(), spinners.end(),
                         [](const QWidget *spinner) { return !spinner->isHidden(); });
  };
  // The task starts running when it is called and is not awaited yet, so the busy state can be
  // seen before runTask finishes it.
  auto capture = sheet.captureFullPage();
  // While it runs the tile shows its spinner.
  EXPECT_TRUE(sheet.isCapturingFullPage());
  EXPECT_EQ(spinning(), 1);
  runTask(std::move(capture));
  EXPECT_EQ(spinning(), 0);
  ASSERT_EQ(rig.previews.size(), 2u);
  // 2000 * 4 = 8000 exceeds the cap, so the width becomes 4096 and the height follows the page's
  // shape: 4096 * 1600 / 2000 = 3276.8, rounded to 3277.
  EXPECT_EQ(decoded(rig.previews[1]).size(), QSize(4096, 3277));
  EXPECT_FALSE(sheet.isCapturingFullPage());

  // A missing viewport opens nothing.
  ShareBottomSheet orphan(
      {.openPreview = [&](const QByteArray &png) { rig.previews.push_back(png); }});
  runTask(orphan.captureScreenshot());
  // The orphan's openPreview writes to the same list, so a preview opened by mistake would show up
  // as a third entry.
  EXPECT_EQ(rig.previews.size(), 2u);
}

// The sheet over a window of `size`, as the canvas opens it.
void sheetOver(QWidget &window, SheetRig &rig, QSize size) {
  auto *canvas = new QWidget;
  // The minimum size keeps the layout from shrinking the empty canvas, so the sheet opens over an
  // area of the intended size.
  canvas->setMinimumSize(size);
  window.layout()->addWidget(canvas);
  window.resize(size);
  window.show();
  Methods::openAdaptiveModal(&window, new ShareBottomSheet(rig.services()));
}

TEST(ShareScreensLook, PhoneAndTabletScreenshotsInBothThemes) {
  for (const auto &[name, size] : {std::pair{"phone", kPhone}, std::pair{"tablet", kTablet}}) {
    // Declared outside the walk because the sheet's callbacks point into it for as long as the
    // window lives. Each size gets a new rig.
    SheetRig sheetRig;
    walkScreen(
        QStringLiteral("share_sheet_%1").arg(name),
        [&](QWidget &window) { sheetOver(window, sheetRig, size); }, size);
    TouchPreviewRig preview;
    walkScreen(
        QStringLiteral("share_preview_%1").arg(name),
        [&](QWidget &window) {
          window.layout()->addWidget(
              new SharePreviewScreen(preview.services, capturedPng(), preview.sheet, [] {}));
        },
        size);
  }
}

} // namespace
