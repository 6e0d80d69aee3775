/*
 * Runs the two captures of the share sheet and hands the PNG to the preview. A tile tap starts a
 * coroutine that raises its busy flag, awaits the capture, lowers the flag and, if there are
 * bytes, calls openPreview. The registration at the end supplies that callback and a painter built
 * from the canvas session. Opening the preview hides the sheet's modal overlay, and the first
 * route change away from the preview brings it back.
 */
#include "export/ui/share_bottom_sheet.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/screen_registry.h"
#include "app/ui/settings_option_tile.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_processing_notifier.h"
#include "export/model/plan_pdf_export_log.h"
#include "export/model/share_capture.h"
#include "export/ui/share_widget_capture.h"
#include "shared/ui/share_sheet_request.h"
#include "shared/ui/sheet_support.h"

#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavrin {

namespace {

constexpr double kScreenshotMultiplier = 3.0;
constexpr double kFullPageMultiplier = 4.0;
constexpr int kSpinner = 20;
constexpr int kPaddingX = 20, kTopGap = 30, kBottomGap = 24;

// Hidden from the start; refreshBusy shows it while the matching capture runs. The fixed size is
// the same as the indicator's own.
AdaptiveIndicator *busySpinner() {
  auto *spinner = new AdaptiveIndicator(kSpinner);
  spinner->setFixedSize(kSpinner, kSpinner);
  spinner->hide();
  return spinner;
}

} // namespace

// The spinners are made in the initialiser list and handed to the tiles below, while the members
// keep pointers to them for refreshBusy.
ShareBottomSheet::ShareBottomSheet(ShareBottomSheetServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_screenshotBusy(busySpinner()),
      m_fullPageBusy(busySpinner()) {
  setObjectName("shareBottomSheet");
  setAccessibleName("Share Page");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(kPaddingX, kTopGap, kPaddingX, kBottomGap);
  column->setSpacing(16);
  column->addLayout(
      makeSheetHeader(this, QStringLiteral("Share Page"), 32, "assets/svgs/canvas/share/share.svg")
          .row);

  // A tile ignores taps while its capture runs. The tiles are the sheet's children: a tap
  // finds the sheet there.
  auto *screenshot = new SettingsOptionTile("assets/svgs/canvas/share/screenshot.svg",
                                            QStringLiteral("Screenshot"), m_screenshotBusy, [this] {
                                              if (!m_capturingScreenshot)
                                                captureScreenshot();
                                            });
  screenshot->setObjectName("shareScreenshotTile");
  auto *fullPage = new SettingsOptionTile("assets/svgs/canvas/share/fullpage_screenshot.svg",
                                          QStringLiteral("Full page"), m_fullPageBusy, [this] {
                                            if (!m_capturingFullPage)
                                              captureFullPage();
                                          });
  fullPage->setObjectName("shareFullPageTile");
  column->addWidget(screenshot);
  column->addWidget(fullPage);
  column->addStretch(1);
}

// A ratio from the services wins. Without one, a sheet on a 2x screen yields 2.0.
double ShareBottomSheet::devicePixelRatio() const {
  return m_services.devicePixelRatio.value_or(devicePixelRatioF());
}

// Sets both spinners from their flags, so it must follow each change of a flag. The flags are
// independent: both captures may run at once.
void ShareBottomSheet::refreshBusy() {
  m_screenshotBusy->setVisible(m_capturingScreenshot);
  m_fullPageBusy->setVisible(m_capturingFullPage);
}

QCoro::Task<void> ShareBottomSheet::captureScreenshot() {
  // The flag is raised before the first suspension, so a second tap on the tile already finds it
  // set.
  m_capturingScreenshot = true;
  refreshBusy();
  // The capture logs its failures and yields no bytes; it does not throw.
  const QByteArray png = co_await m_tasks.guard(ShareService::captureWidgetAsPng(
      m_services.boundary,
      {.multiplier = kScreenshotMultiplier, .devicePixelRatio = devicePixelRatio()}));
  // Cleared before the preview opens: the sheet is only hidden behind it and has to come back with
  // an idle tile. Empty bytes mean a failed capture, which ends here without a preview.
  m_capturingScreenshot = false;
  refreshBusy();
  if (!png.isEmpty() && m_services.openPreview)
    m_services.openPreview(png);
}

QCoro::Task<void> ShareBottomSheet::captureFullPage() {
  // The painter is asked for before the busy flag is raised, so leaving early without one needs no
  // clean-up.
  std::optional<FullPagePainter> painter =
      m_services.fullPage ? m_services.fullPage() : std::nullopt;
  if (!painter) {
    qCWarning(lcPlanPdfExport) << "❌ No ImageBackground – cannot export";
    co_return;
  }
  m_capturingFullPage = true;
  refreshBusy();
  const double dpr = devicePixelRatio();
  painter->devicePixelRatio = dpr;
  painter->canvasDims = CanvasDims::of(ResponsiveContext{layoutAround(this).formFactor});
  // The page's size is worked out with the same ratio that the painter and the capture get, so the
  // three have to stay in step.
  const QSizeF size = FullPagePainter::logicalSizeFor(painter->background, dpr);
  // The lambda owns a copy of the painter and does not refer to this coroutine's local one. The
  // palette's window colour is passed along for the capture.
  const QByteArray png = co_await m_tasks.guard(ShareService::captureOffscreenAsPng(
      size, [page = *painter](QPainter &p, QSizeF logical) { page.paint(p, logical); }, dpr,
      kFullPageMultiplier, AppTheme::current().palette.color(QPalette::Window)));
  m_capturingFullPage = false;
  refreshBusy();
  if (!png.isEmpty() && m_services.openPreview)
    m_services.openPreview(png);
}

namespace {

// Opens the preview. The sheet's modal sits over every routed screen here, so it steps aside
// while the preview is shown and comes back when the user returns from it.
void openPreviewOver(AppRouter &router, QWidget *sheet, const QByteArray &png) {
  const QString location = QStringLiteral("/sharePreview");
  router.push(location, png);
  QPointer<ModalOverlay> overlay = ModalOverlay::of(sheet);
  // The overlay is hidden only if the push really led to the preview. Otherwise no return from it
  // would follow, and the sheet would stay hidden.
  if (!overlay || router.current().location != location)
    return;
  overlay->hide();
  // The slot has to disconnect itself, but its handle exists only once connect has returned. The
  // shared cell is captured empty and filled by that assignment.
  auto returned = std::make_shared<QMetaObject::Connection>();
  *returned = QObject::connect(&router, &AppRouter::changed, overlay, [&router, overlay, returned] {
    // Route changes that leave the preview current are ignored.
    if (router.current().location == QStringLiteral("/sharePreview"))
      return;
    // Works once per preview: if the connection stayed, later route changes would show and raise
    // the overlay again.
    QObject::disconnect(*returned);
    if (overlay) {
      overlay->show();
      overlay->raise();
    }
  });
}

} // namespace

void registerShareBottomSheet(ScreenRegistry &screens) {
  screens.add("ShareBottomSheet", [](const RouteContext &context) -> QWidget * {
    // Throws std::bad_any_cast when the extra is not a ShareSheetRequest.
    const auto &request = std::any_cast<const ShareSheetRequest &>(context.extra);
    AppContainer &scope = context.scope();
    auto *canvas = scope.find<CanvasScope>();
    if (!canvas || !canvas->session())
      throw std::logic_error("The canvas is not ready");
    CanvasSession &session = *canvas->session();
    const QPointer<const PreferencesLocalNotifier> preferences =
        scope.find<PreferencesLocalNotifier>();
    AppRouter *router = context.router;
    // The painter callback refers to the session by plain reference and may be called long after
    // this function. It asks this lifetime first and touches the session only while it lasts.
    const TaskScope::Lifetime alive = session.lifetime();
    ShareBottomSheetServices services{
        .boundary = request.boundary,
        .fullPage = [&session, alive, preferences]() -> std::optional<FullPagePainter> {
          if (alive.ended())
            return std::nullopt;
          // Read when the callback runs, not when the sheet is built, so a full page capture takes
          // the page that is open at the tap.
          const auto &background = session.fileProcessing().state().background;
          if (!background)
            return std::nullopt;
          FullPagePainter painter;
          painter.state = session.canvas().state();
          painter.background = *background;
          // Without a preferences notifier the measurement text is left out.
          painter.showMeasurementText = preferences && preferences->state().showMeasurementText;
          return painter;
        },
    };
    // The preview callback needs the sheet, yet it is moved into the sheet's constructor. The
    // shared cell breaks this circle: it is captured empty and filled once the sheet exists.
    auto sheet = std::make_shared<QPointer<QWidget>>();
    services.openPreview = [router, sheet](const QByteArray &png) {
      if (router)
        openPreviewOver(*router, *sheet, png);
    };
    auto *built = new ShareBottomSheet(std::move(services));
    *sheet = built;
    return built;
  });
}

} // namespace tavrin
