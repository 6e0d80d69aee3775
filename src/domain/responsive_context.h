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
} // namespace CanvasDimensionsX

} // namespace tavrin
