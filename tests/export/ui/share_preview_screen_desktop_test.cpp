/*
 * Drives the desktop share preview through real mouse and text input and checks where its card
 * lands, how it scales, and how closing, an emptied page and the header search behave. A rig
 * supplies the open page with three measurements, a fake search and a close counter, and builds a
 * shown screen from them. The screen keeps references into the rig, so each test declares the rig
 * first and it is destroyed last. The look tests also render the screen in both themes.
 */
#include "export/ui/share_preview_screen_desktop.h"

#include "../../app/model/fake_auth.h"
#include "app/model/app_router.h"
#include "app/model/project_search_port.h"
#include "app/ui/app_theme.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/desktop_search_field.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/share_preview_close_button.h"
#include "screen_checks.h"
#include "share_preview_fixture.h"
#include "widget_grab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Projects whose names hold the typed text.
class FilteringSearch final : public ProjectSearchPort {
public:
  // The results are worked out from the current text on each call, so nothing has to be kept in
  // step. An empty text is contained in both names and returns both projects.
  ProjectSearchResults state() const override {
    ProjectSearchResults results;
    for (const QString &name : {QStringLiteral("Kitchen refit"), QStringLiteral("Garage")})
      if (name.contains(text, Qt::CaseInsensitive))
        results.results.push_back(Project{.uid = name, .name = name});
    return results;
  }
  void onScreenOpened() override {}
  // The text is stored before the signal goes out, because a listener that reads state() straight
  // away must see the new results.
  void onChangeText(const QString &typed) override {
    text = typed;
    emit stateChanged();
  }
  QCoro::Task<void> onSubmit(QString) override { co_return; }
  void resetFilters() override {}

  QString text;
};

struct PreviewRig : SharePreviewRig {
  // The router is built from this object, so it has to stay declared before the router.
  FakeAuth auth;
  AppRouter router{auth};
  FilteringSearch search;
  int closed = 0;

  // The header's search field, as the registered screen names it.
  DesktopSearchField *searchField() {
    auto *field = new DesktopSearchField(search, router, nullptr, "Search");
    field->setObjectName("share_preview_search");
    return field;
  }
  // The close callback captures the rig and counts calls, so the rig must outlive the screen it
  // returns.
  std::unique_ptr<SharePreviewScreenDesktop> screen() {
    auto screen = std::make_unique<SharePreviewScreenDesktop>(
        services, capturedPng(), [this] { ++closed; }, searchField());
    screen->resize(1280, 820);
    screen->show();
    return screen;
  }
};

TEST(SharePreviewScreenDesktop, CardStartsCentredEightyAboveTheBottom) {
  PreviewRig preview;
  ASSERT_EQ(preview.rig.pageList.state().size(), 3u);
  const auto screen = preview.screen();
  SharePreviewCanvasDesktop *canvas = screen->canvas();
  ASSERT_NE(canvas->card(), nullptr);
  // Three rows of 56 plus 32 make 200, so the card's top stands 280 above the canvas bottom: its
  // own height and the gap of 80.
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

  // The handle is looked up again after the move, since its global position travelled with the
  // card.
  const QPoint handle = card->mapToGlobal(card->resizeHandleRect().center().toPoint());
  dragOn(card, handle, handle + QPoint(100, 40)); // 200 to the right add 1.0
  EXPECT_DOUBLE_EQ(canvas->cardPose().scale, 1.5);
  EXPECT_EQ(card->pos(), start + QPoint(-100, -60)); // the top-left corner stays
  // The width follows the scale: 520 * 1.5 = 780.
  EXPECT_EQ(card->width(), 780);

  const QPoint grown = card->mapToGlobal(card->resizeHandleRect().center().toPoint());
  // At the same rate, 1000 to the left would take 5.0 off 1.5, so the scale has to stop at its
  // minimum instead of turning negative.
  dragOn(card, grown, grown + QPoint(-1000, 0));
  EXPECT_DOUBLE_EQ(canvas->cardPose().scale, CardFrame::kMinScale);
}

TEST(SharePreviewScreenDesktop, CloseButtonClosesAndNoMeasurementsMeansNoCard) {
  PreviewRig preview;
  const auto screen = preview.screen();
  QTest::mouseClick(screen->canvas()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(preview.closed, 1);

  // Clicking close just ran the callback; the card is still there, so its absence below comes from
  // the emptied page.
  ASSERT_NE(screen->canvas()->card(), nullptr);
  preview.openPageWithout();
  EXPECT_EQ(screen->canvas()->card(), nullptr);
}

TEST(SharePreviewScreenDesktopLook, ScreenshotsWithTheCardInBothThemes) {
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
  // The theme is shared by the whole process, so the light one is put back for the tests that
  // follow.
  AppTheme::light().apply();
}

TEST(SharePreviewScreenDesktopLook, ReadableAndNamedInBothThemes) {
  PreviewRig preview;
  walkScreen("share_preview_desktop_walk", [&](QWidget &window) {
    // The layout gives the new screen to the window, which then owns it. The search field is
    // created inside the callback too, so each built screen gets its own.
    window.layout()->addWidget(new SharePreviewScreenDesktop(
        preview.services, capturedPng(), [] {}, preview.searchField()));
  });
}

TEST(SharePreviewScreenDesktop, TheHeaderHoldsTheInertSearchFieldThatFilters) {
  PreviewRig preview;
  const auto screen = preview.screen();
  auto *field = screen->findChild<DesktopSearchField *>("share_preview_search");
  ASSERT_NE(field, nullptr);
  auto *header = qobject_cast<CanvasHeaderBar *>(field->parentWidget());
  ASSERT_NE(header, nullptr);
  // Dimmed chrome: neither a press nor a key reaches it.
  EXPECT_FALSE(field->lineEdit()->isEnabled());

  // Setting the text from code still emits the change signal on a disabled line edit, which lets
  // the filter be tested although a user cannot type here. "kit" matches "Kitchen refit"
  // regardless of case and leaves out "Garage".
  field->lineEdit()->setText("kit");
  EXPECT_EQ(preview.search.text, "kit");
  ASSERT_TRUE(field->isOverlayVisible());
  const auto rows = field->card()->findChildren<QPushButton *>("resultRow");
  const auto shows = [&](const QString &name) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const QPushButton *row) { return row->text() == name; });
  };
  EXPECT_TRUE(shows("Kitchen refit"));
  EXPECT_FALSE(shows("Garage"));
  field->hideOverlay();
}

} // namespace
