// Captures of on-screen widgets for sharing: a widget rendered at the capture ratio (not the
// screen's, which grab() would use), with the branding footer when a logo is given, and the
// share of such a capture through the share sheet.
#pragma once

#include "export/model/svg_to_picture.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QRect>

#include <optional>

class QWidget;

namespace tavrin {

class ShareSheet;

namespace ShareService {

struct WidgetCaptureOptions {
  double multiplier = 3.0;
  std::optional<LogoPicture> logo; // none: no footer
  // The widget's own ratio when none.
  std::optional<double> devicePixelRatio;
};

// `boundary` at min(dpr x multiplier, 4096 / its longer side) over the theme's background, the
// footer in the primary colour over its bottom-left corner; empty when there is no widget or on
// failure (logged with "captureWidgetAsPng error: ").
QCoro::Task<QByteArray> captureWidgetAsPng(QWidget *boundary, WidgetCaptureOptions options = {});

// The share sheet's anchor near the bottom centre of `context`'s window.
QRect originRectForShare(const QWidget *context);

// Captures `boundary` (multiplier 2.5, `logo`) and shares it as the JPEG `fileName`; nothing
// happens when the capture yields fewer than 5 bytes.
QCoro::Task<void> shareWidget(QWidget *boundary, ShareSheet &sheet, QString fileName,
                              std::optional<LogoPicture> logo,
                              std::optional<double> devicePixelRatio = {});

} // namespace ShareService

} // namespace tavrin
