// The touch canvas's "Share Page" sheet: "Screenshot" captures the canvas viewport as shown,
// "Full page" paints the whole page with its measurements off-screen; either opens the share
// preview with the PNG. A capture does not close the sheet.
#pragma once

#include "export/model/full_page_painter.h"
#include "support/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin {

class AdaptiveIndicator;
class ScreenRegistry;
class SettingsOptionTile;

struct ShareBottomSheetServices {
  QPointer<QWidget> boundary; // the canvas viewport
  // The open page's painter (state, background, text preference); none without an image
  // background. The sheet sets the ratio and the form factor's dimensions.
  std::function<std::optional<FullPagePainter>()> fullPage;
  std::function<void(QByteArray png)> openPreview;
  std::optional<double> devicePixelRatio; // the sheet's own when none
};

class ShareBottomSheet : public QWidget {
  Q_OBJECT
public:
  explicit ShareBottomSheet(ShareBottomSheetServices services, QWidget *parent = nullptr);

  QCoro::Task<void> captureScreenshot();
  QCoro::Task<void> captureFullPage();
  bool isCapturingScreenshot() const { return m_capturingScreenshot; }
  bool isCapturingFullPage() const { return m_capturingFullPage; }

private:
  double devicePixelRatio() const;
  void refreshBusy();

  ShareBottomSheetServices m_services;
  bool m_capturingScreenshot = false;
  bool m_capturingFullPage = false;
  AdaptiveIndicator *m_screenshotBusy;
  AdaptiveIndicator *m_fullPageBusy;
  TaskScope m_tasks; // last: it ends first
};

// "ShareBottomSheet": extra is a ShareSheetRequest; needs a signed-in user's open canvas.
void registerShareBottomSheet(ScreenRegistry &screens);

} // namespace tavrin
