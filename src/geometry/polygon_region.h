// Filled polygon regions with exact boolean union and difference (Clipper on an integer grid),
// and the contour measures that outline arithmetic needs: length, position along, containment.
#pragma once

#include <polyclipping/clipper.hpp>

#include <QPointF>

#include <optional>
#include <vector>

namespace tavrin {

// A closed polygon; the edge from the last point back to the first is implied.
using Contour = std::vector<QPointF>;

class PolygonRegion {
public:
  // Grid cells per coordinate unit: coordinates snap to 1/kGridPerUnit. Keep coordinates
  // within ±1e6 units so the engine stays on its fast 64-bit path.
  static constexpr double kGridPerUnit = 1000.0;

  PolygonRegion() = default; // the empty region

  // The region a closed ring encloses under the non-zero rule. Throws
  // std::invalid_argument for coordinates the grid cannot hold.
  static PolygonRegion fromRing(const Contour &ring);

  PolygonRegion united(const PolygonRegion &other) const;
  PolygonRegion subtracted(const PolygonRegion &other) const;

  bool isEmpty() const { return m_paths.empty(); }
  // Outer boundaries and holes alike, each as its own closed polygon.
  std::vector<Contour> contours() const;

private:
  explicit PolygonRegion(ClipperLib::Paths paths) : m_paths(std::move(paths)) {}
  PolygonRegion combined(const PolygonRegion &other, ClipperLib::ClipType type) const;

  ClipperLib::Paths m_paths;
};

// Length of a closed contour, closing edge included.
double contourLength(const Contour &contour);
// The point at `distance` along a closed contour from its first point; none when the
// distance is outside [0, length] or the contour has no length.
std::optional<QPointF> contourPointAt(const Contour &contour, double distance);
// Whether `point` lies inside the closed contour under the non-zero winding rule.
bool contourContains(const Contour &contour, QPointF point);

} // namespace tavrin
