#include "app/model/layout_spec.h"

#include <QtGlobal>

#include <algorithm>

namespace tavrin {

TargetPlatform currentTargetPlatform() {
  return qEnvironmentVariable("TAVRIN_TARGET_PLATFORM") == "mobile" ? TargetPlatform::mobile
                                                                     : TargetPlatform::desktop;
}

bool isRunningOnDesktop() { return currentTargetPlatform() == TargetPlatform::desktop; }

DeviceFormFactor resolveFormFactorForSize(QSizeF size, bool isWeb, TargetPlatform targetPlatform) {
  const double width = size.width();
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
  return std::min(width, size.height()) >= 600 ? DeviceFormFactor::tablet
                                                : DeviceFormFactor::phone;
}

LayoutSpec LayoutSpec::forScreen(QSizeF size, TargetPlatform targetPlatform) {
  LayoutSpec spec;
  spec.formFactor = resolveFormFactorForSize(size, false, targetPlatform);
  spec.orientation = size.width() > size.height() ? ScreenOrientation::landscape
                                                  : ScreenOrientation::portrait;
  spec.size = size;
  switch (spec.formFactor) {
  case DeviceFormFactor::phone:
    spec.designSize = QSizeF(402, 874);
    spec.scaleDimensions = spec.scaleFonts = true;
    break;
  case DeviceFormFactor::tablet:
    if (spec.orientation == ScreenOrientation::portrait) {
      spec.designSize = QSizeF(834, 1194);
      spec.maxContentWidth = 834;
    } else {
      spec.designSize = QSizeF(1194, 834);
      spec.maxContentWidth = 1024;
    }
    break;
  case DeviceFormFactor::desktop:
    spec.designSize =
        QSizeF(std::clamp(size.width(), 1024.0, 1920.0), std::clamp(size.height(), 768.0, 1280.0));
    spec.maxContentWidth = size.width() >= 1440 ? 1200 : size.width();
    break;
  }
  return spec;
}

double LayoutSpec::clampedContentWidth() const {
  return maxContentWidth ? std::min(size.width(), *maxContentWidth) : size.width();
}

double ScreenScale::widthFactor() const {
  return m_spec.designSize.width() > 0 ? m_spec.size.width() / m_spec.designSize.width() : 1.0;
}

double ScreenScale::heightFactor() const {
  return m_spec.designSize.height() > 0 ? m_spec.size.height() / m_spec.designSize.height() : 1.0;
}

double ScreenScale::radiusFactor() const { return std::min(widthFactor(), heightFactor()); }

double ScreenScale::toLogicalWidth(double value) const {
  return m_spec.scaleDimensions ? value * widthFactor() : value;
}

double ScreenScale::toLogicalHeight(double value) const {
  return m_spec.scaleDimensions ? value * heightFactor() : value;
}

double ScreenScale::toLogicalRadius(double value) const {
  return m_spec.scaleDimensions ? value * radiusFactor() : value;
}

double ScreenScale::toLogicalFontSize(double value) const {
  return m_spec.scaleFonts ? value * widthFactor() : value;
}

double bubbleW(std::optional<QSizeF> size) {
  if (!size)
    return 300;
  const double width = size->width();
  const double shortest = std::min(width, size->height());
  const bool portrait = size->height() >= width;
  if (shortest < 600)
    return 0.82 * width;
  if (shortest < 900)
    return std::clamp(width * (portrait ? 0.65 : 0.58), 420.0, 640.0);
  if (shortest < 1200)
    return std::clamp(width * (portrait ? 0.52 : 0.4), 480.0, 600.0);
  return std::min(std::clamp(width * (portrait ? 0.52 : 0.48), 640.0, 1100.0), 0.8 * shortest);
}

double responsiveAuthPadding(double width) { return std::min(280.0, 0.12 * width); }

DialogGeometry dialogGeometry(const LayoutSpec &spec, std::optional<double> maxWidth,
                              std::optional<QMarginsF> inset) {
  DialogGeometry geometry;
  geometry.maxWidth = maxWidth;
  if (!geometry.maxWidth) {
    if (spec.formFactor == DeviceFormFactor::tablet)
      geometry.maxWidth = spec.orientation == ScreenOrientation::portrait ? 620 : 760;
    else if (spec.formFactor == DeviceFormFactor::desktop)
      geometry.maxWidth = std::clamp(spec.clampedContentWidth(), 560.0, 720.0);
  }
  const double screenWidth = spec.size.width();
  if (inset && geometry.maxWidth) {
    const double allowed =
        std::min(screenWidth, std::max(48.0, screenWidth - std::min(*geometry.maxWidth, screenWidth)));
    const double horizontal = inset->left() + inset->right();
    geometry.inset = *inset;
    if (horizontal != 0 && horizontal > allowed) {
      const double factor = allowed / horizontal;
      geometry.inset.setLeft(inset->left() * factor);
      geometry.inset.setRight(inset->right() * factor);
    }
  } else {
    double horizontal = 24;
    if (geometry.maxWidth && screenWidth > *geometry.maxWidth)
      horizontal = std::max(24.0, std::min((screenWidth - *geometry.maxWidth) / 2, screenWidth));
    geometry.inset = QMarginsF(horizontal, 32, horizontal, 32);
  }
  geometry.radius = CanvasDimensionsX::dialogBorderRadius(ResponsiveContext{spec.formFactor},
                                                         ScreenScale(spec).radiusFactor());
  return geometry;
}

} // namespace tavrin
