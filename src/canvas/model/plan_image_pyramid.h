// Halved copies of the page picture, made on the thread pool, so the view draws a picture near
// the size it shows instead of scaling the full raster every frame.
#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>

#include <vector>

namespace tavrin {

class PlanImagePyramid : public QObject {
  Q_OBJECT
public:
  // Levels stop once the longer side is at most this many pixels.
  static constexpr int kSmallestSide = 512;

  explicit PlanImagePyramid(QObject *parent = nullptr);
  ~PlanImagePyramid() override;

  // Starts making the levels of `image`; until they are ready only the full picture is offered.
  // A new picture drops the levels of the last one.
  void setImage(const QImage &image);
  const QImage &image() const { return m_image; }
  // The smallest level still at least `pixelsPerImagePixel` of the full picture's resolution
  // (device pixels drawn per full-picture pixel), the full picture when none is ready.
  const QImage &levelFor(double pixelsPerImagePixel) const;
  // The levels being made, for a caller that must wait for them.
  QFuture<std::vector<QImage>> building() const { return m_building; }
  // Whether the levels of the current picture are in use (levelsReady has been emitted).
  bool ready() const { return m_ready; }
  // Halved copies of `image`, largest first, the last one's longer side at most kSmallestSide.
  static std::vector<QImage> halvings(const QImage &image);

signals:
  void levelsReady();

private:
  QImage m_image;
  std::vector<QImage> m_levels; // halvings of m_image once made
  QFuture<std::vector<QImage>> m_building;
  quint64 m_generation = 0;
  bool m_ready = true; // no picture has no levels to wait for
};

} // namespace tavrin
