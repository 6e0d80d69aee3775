/*
 * Derives sizes for the user interface from the screen size and the target platform. The platform
 * and size give a form factor, LayoutSpec::forScreen turns that into a design size, scaling flags
 * and a content width, and ScreenScale converts design values to screen values by the ratio of
 * real to design size. Dialog geometry builds on a finished LayoutSpec, while the bubble width and
 * the auth padding work from raw sizes alone.
 */
#include "app/model/layout_spec.h"

#include "app/model/app_container.h"

#include <QtGlobal>

#include <algorithm>

namespace tavrin {

TargetPlatform currentTargetPlatform() {
  // Read anew on each call. Unset or any text other than exactly "mobile" means desktop.
  return qEnvironmentVariable("TAVRIN_TARGET_PLATFORM") == "mobile" ? TargetPlatform::mobile
                                                                    : TargetPlatform::desktop;
}

bool isRunningOnDesktop() { return currentTargetPlatform() == TargetPlatform::desktop; }

TargetPlatform targetPlatformOf(const AppContainer &container) {
  // A platform registered in the container takes precedence over the environment variable.
  const auto *given = container.find<TargetPlatform>();
  return given ? *given : currentTargetPlatform();
}

DeviceFormFactor resolveFormFactorForSize(QSizeF size, bool isWeb, TargetPlatform targetPlatform) {
  const double width = size.width();
  // The limits depend on the platform: a web page 700 wide is a tablet for a desktop target (520
  // and up) but a phone for a mobile one (below 768). Outside the web, a desktop target is desktop
  // at any size.
  if (targetPlatform == TargetPlatform::desktop) {
    if (!isWeb)
      return DeviceFormFactor::desktop;
    if (width >= 1024)
      return DeviceFormFactor::desktop;
    return width >= 520 ? DeviceFormFactor::tablet : DeviceFormFactor::phone;
  }
  if (isWeb) {
    if (width >= 1440)
      return DeviceFormFactor::desktop;
    return width >= 768 ? DeviceFormFactor::tablet : DeviceFormFactor::phone;
  }
  // The shorter side decides, so rotating the device does not change its class: 915 x 412 stays a
  // phone although it is wide.
  return std::min(width, size.height()) >= 600 ? DeviceFormFactor::tablet : DeviceFormFactor::phone;
}

LayoutSpec LayoutSpec::forScreen(QSizeF size, TargetPlatform targetPlatform) {
  LayoutSpec layout;
  layout.formFactor = resolveFormFactorForSize(size, false, targetPlatform);
  // A square screen counts as portrait.
  layout.orientation =
      size.width() > size.height() ? ScreenOrientation::landscape : ScreenOrientation::portrait;
  layout.size = size;
  switch (layout.formFactor) {
  case DeviceFormFactor::phone:
    // A phone turned on its side keeps the sizes it has upright: the design turns with it, or
    // heights would shrink to half and fonts double.
    layout.designSize =
        layout.orientation == ScreenOrientation::portrait ? QSizeF(402, 874) : QSizeF(874, 402);
    layout.scaleDimensions = layout.scaleFonts = true;
    break;
  case DeviceFormFactor::tablet:
    if (layout.orientation == ScreenOrientation::portrait) {
      layout.designSize = QSizeF(834, 1194);
      layout.maxContentWidth = 834;
    } else {
      layout.designSize = QSizeF(1194, 834);
      layout.maxContentWidth = 1024;
    }
    break;
  case DeviceFormFactor::desktop:
    // Between the limits the design equals the screen and the factors are 1. Beyond them they
    // differ: a width of 2560 against a design of 1920 gives 1.33.
    layout.designSize =
        QSizeF(std::clamp(size.width(), 1024.0, 1920.0), std::clamp(size.height(), 768.0, 1280.0));
    // From 1440 on, the content stops at 1200; below that it fills the width.
    layout.maxContentWidth = size.width() >= 1440 ? 1200 : size.width();
    break;
  }
  return layout;
}

double LayoutSpec::clampedContentWidth() const {
  // Without a limit, as on phones, the content takes the whole width.
  return maxContentWidth ? std::min(size.width(), *maxContentWidth) : size.width();
}

double ScreenScale::widthFactor() const {
  // A phone 412 wide against a design of 402 gives about 1.02. A design width of zero falls back
  // to 1 instead of dividing by it.
  return m_layout.designSize.width() > 0 ? m_layout.size.width() / m_layout.designSize.width()
                                         : 1.0;
}

double ScreenScale::heightFactor() const {
  return m_layout.designSize.height() > 0 ? m_layout.size.height() / m_layout.designSize.height()
                                          : 1.0;
}

// The smaller factor, so a corner does not outgrow the side that was scaled less.
double ScreenScale::radiusFactor() const { return std::min(widthFactor(), heightFactor()); }

double ScreenScale::toLogicalWidth(double value) const {
  return m_layout.scaleDimensions ? value * widthFactor() : value;
}

double ScreenScale::toLogicalHeight(double value) const {
  return m_layout.scaleDimensions ? value * heightFactor() : value;
}

double ScreenScale::toLogicalRadius(double value) const {
  return m_layout.scaleDimensions ? value * radiusFactor() : value;
}

double ScreenScale::toLogicalFontSize(double value) const {
  // Fonts have their own flag and follow the width alone, so a taller screen does not enlarge
  // text.
  return m_layout.scaleFonts ? value * widthFactor() : value;
}

double bubbleW(std::optional<QSizeF> size) {
  if (!size)
    return 300;
  const double width = size->width();
  const double shortest = std::min(width, size->height());
  const bool portrait = size->height() >= width;
  // The shorter side picks the tier, then the width is scaled within it. 400 x 800 gives 328; 834
  // x 1194 gives 834 * 0.65 = 542; 1920 x 1080 gives 768, cut to 600.
  if (shortest < 600)
    return 0.82 * width;
  if (shortest < 900)
    return std::clamp(width * (portrait ? 0.65 : 0.58), 420.0, 640.0);
  if (shortest < 1200)
    return std::clamp(width * (portrait ? 0.52 : 0.4), 480.0, 600.0);
  // The last cap matters on wide, low screens: 2560 x 1300 is first limited to 1100, then to 0.8 *
  // 1300 = 1040.
  return std::min(std::clamp(width * (portrait ? 0.52 : 0.48), 640.0, 1100.0), 0.8 * shortest);
}

// The 280 limit is reached at a width of about 2333.
double responsiveAuthPadding(double width) { return std::min(280.0, 0.12 * width); }

DialogGeometry dialogGeometry(const LayoutSpec &layout, std::optional<double> maxWidth,
                              std::optional<QMarginsF> inset) {
  DialogGeometry geometry;
  geometry.maxWidth = maxWidth;
  // A width passed in wins over these defaults. A phone gets none, so maxWidth stays empty there.
  if (!geometry.maxWidth) {
    if (layout.formFactor == DeviceFormFactor::tablet)
      geometry.maxWidth = layout.orientation == ScreenOrientation::portrait ? 620 : 760;
    else if (layout.formFactor == DeviceFormFactor::desktop)
      geometry.maxWidth = std::clamp(layout.clampedContentWidth(), 560.0, 720.0);
  }
  const double screenWidth = layout.size.width();
  if (inset && geometry.maxWidth) {
    // The side space left once the dialog has its full width, but at least 48 unless the screen
    // itself is narrower.
    const double allowed = std::min(
        screenWidth, std::max(48.0, screenWidth - std::min(*geometry.maxWidth, screenWidth)));
    const double horizontal = inset->left() + inset->right();
    geometry.inset = *inset;
    if (horizontal != 0 && horizontal > allowed) {
      // Shrinks both sides by the same factor, keeping their ratio. On a screen 1000 wide with a
      // maximum of 900, insets of 100 and 100 exceed the allowed 100 and become 50 each; top and
      // bottom stay as given.
      const double factor = allowed / horizontal;
      geometry.inset.setLeft(inset->left() * factor);
      geometry.inset.setRight(inset->right() * factor);
    }
  } else {
    // Centres the dialog: a screen of 1440 and a maximum of 720 leave 360 on each side. On 750 the
    // remainder of 15 is raised to 24.
    double horizontal = 24;
    if (geometry.maxWidth && screenWidth > *geometry.maxWidth)
      horizontal = std::max(24.0, std::min((screenWidth - *geometry.maxWidth) / 2, screenWidth));
    geometry.inset = QMarginsF(horizontal, 32, horizontal, 32);
  }
  geometry.radius = CanvasDimensionsX::dialogBorderRadius(ResponsiveContext{layout.formFactor},
                                                          ScreenScale(layout).radiusFactor());
  return geometry;
}

QPointF clampDialogDragOffset(QPointF offset, QSizeF screen, const QMarginsF &inset) {
  // The offset is measured from the undragged position and limited equally both ways: a screen
  // 1440 wide with a left inset of 360 allows -540 to 540. The floor of 0 keeps the clamp's lower
  // bound from exceeding its upper one, which std::clamp does not permit.
  const double x = std::max(0.0, screen.width() / 2 - inset.left() / 2);
  const double y = std::max(0.0, screen.height() / 2 - inset.top() / 2);
  return {std::clamp(offset.x(), -x, x), std::clamp(offset.y(), -y, y)};
}

} // namespace tavrin
