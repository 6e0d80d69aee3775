// Which variant of a screen applies (phone, tablet, desktop) and the layout the
// root window publishes: design size, whether sizes and fonts scale, the widest content column.
// All sizes are logical pixels.
#pragma once

#include "domain/responsive_context.h"

#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace tavrin {

class AppContainer;

// The platform family a build runs as. Desktop unless the environment variable
// TAVRIN_TARGET_PLATFORM is "mobile" (tests and tablet/phone work).
enum class TargetPlatform { desktop, mobile };
TargetPlatform currentTargetPlatform();
bool isRunningOnDesktop();
// The platform an application instance runs as: the one its container was given, else the
// build's. Two instances in one process (tests of two devices) may run as different platforms.
TargetPlatform targetPlatformOf(const AppContainer &container);

DeviceFormFactor resolveFormFactorForSize(QSizeF size, bool isWeb = false,
                                          TargetPlatform targetPlatform = currentTargetPlatform());

enum class ScreenOrientation { portrait, landscape };

struct LayoutSpec {
  DeviceFormFactor formFactor = DeviceFormFactor::desktop;
  ScreenOrientation orientation = ScreenOrientation::landscape;
  QSizeF size;
  QSizeF designSize;
  bool scaleDimensions = false;
  bool scaleFonts = false;
  std::optional<double> maxContentWidth; // none: the full width

  // The layout of a screen of `size`, its form factor resolved with the defaults.
  static LayoutSpec forScreen(QSizeF size, TargetPlatform targetPlatform = currentTargetPlatform());
  // The screen width, limited to maxContentWidth when set.
  double clampedContentWidth() const;

  bool operator==(const LayoutSpec &) const = default;
};

// The least width and height of a control a finger taps on phones and tablets, whatever the
// screen's scale would make of its design size.
inline constexpr double kMinTouchTarget = 44;

// Design units to logical pixels: a size written for the design size, scaled to the screen
// only while the layout asks for it.
struct ScreenScale {
  explicit ScreenScale(const LayoutSpec &layout) : m_layout(layout) {}

  double widthFactor() const;
  double heightFactor() const;
  double radiusFactor() const; // the smaller of the two
  double toLogicalWidth(double value) const;
  double toLogicalHeight(double value) const;
  double toLogicalRadius(double value) const;
  double toLogicalFontSize(double value) const;

private:
  LayoutSpec m_layout;
};

// Width of the onboarding tour's bubbles on a screen of `size` (none: no screen known).
double bubbleW(std::optional<QSizeF> size);
// Side padding of the authentication screens on a screen `width` wide.
double responsiveAuthPadding(double width);

// A dialog's width limit, insets and corner radius on the screen `layout` describes.
struct DialogGeometry {
  std::optional<double> maxWidth; // none: unbounded
  QMarginsF inset;
  double radius = 0;
  bool operator==(const DialogGeometry &) const = default;
};
DialogGeometry dialogGeometry(const LayoutSpec &layout, std::optional<double> maxWidth = {},
                              std::optional<QMarginsF> inset = {});

// A draggable dialog's offset from its centred place, kept within ±(screen − inset) / 2 on
// each axis.
QPointF clampDialogDragOffset(QPointF offset, QSizeF screen, const QMarginsF &inset);

} // namespace tavrin
