// The form factor of the window a widget lives in, and the canvas measures that follow from it.
#pragma once

namespace tavrin {

enum class DeviceFormFactor { phone, tablet, desktop };

// What a widget knows of its layout; the shell hands it to code that sizes by form factor.
struct ResponsiveContext {
  DeviceFormFactor formFactor = DeviceFormFactor::desktop;

  bool isTablet() const { return formFactor == DeviceFormFactor::tablet; }
};

namespace CanvasDimensionsX {
// Stroke of scale and measurement lines, in canvas units.
inline double scaleLineStroke(const ResponsiveContext &context) {
  return context.isTablet() ? 2.0 : 8.0;
}
// Radius of measurement vertex dots, in canvas units.
inline double areaDotRadius(const ResponsiveContext &context) {
  return context.isTablet() ? 4.0 : 8.0;
}
// How near a pointer must come to a point to select it, in canvas units.
inline double pointSelectionThreshold(const ResponsiveContext &) { return 7.0; }
// Icon size of the toolbar menus, in logical pixels.
inline double toolbarMenuIconSize(const ResponsiveContext &) { return 30.0; }
// Corner radius of dialogs; on phones 12 design units, scaled by the screen's radius factor.
inline double dialogBorderRadius(const ResponsiveContext &context, double radiusFactor) {
  return context.formFactor == DeviceFormFactor::phone ? 12.0 * radiusFactor : 36.0;
}
} // namespace CanvasDimensionsX

} // namespace tavrin
