/*
 * Halves a picture on the thread pool and hands out the level that suits a zoom. Setting a picture
 * starts a build, and its levels are taken over when the watcher reports back. Until then the full
 * picture is served.
 */
#include "canvas/model/plan_image_pyramid.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

namespace tavrin {

PlanImagePyramid::PlanImagePyramid(QObject *parent) : QObject(parent) {}

PlanImagePyramid::~PlanImagePyramid() = default;

std::vector<QImage> PlanImagePyramid::halvings(const QImage &image) {
  std::vector<QImage> levels;
  QImage current = image;
  // A 2000 x 1500 picture gives 1000 x 750 and 500 x 375, then stops.
  while (!current.isNull() && std::max(current.width(), current.height()) > kSmallestSide) {
    current = current.scaled(std::max(1, current.width() / 2), std::max(1, current.height() / 2),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    levels.push_back(current);
  }
  return levels;
}

void PlanImagePyramid::setImage(const QImage &image) {
  if (image.cacheKey() == m_image.cacheKey())
    return;
  m_image = image;
  m_levels.clear();
  m_ready = false;
  const quint64 generation = ++m_generation;
  m_building = QtConcurrent::run([image] { return halvings(image); });
  auto *watcher = new QFutureWatcher<std::vector<QImage>>(this);
  connect(watcher, &QFutureWatcher<std::vector<QImage>>::finished, this,
          [this, watcher, generation] {
            watcher->deleteLater();
            if (generation != m_generation)
              return; // a newer picture came meanwhile
            m_levels = watcher->result();
            m_ready = true;
            emit levelsReady();
          });
  // Set after connecting, so that finished() cannot be missed.
  watcher->setFuture(m_building);
}

const QImage &PlanImagePyramid::levelFor(double pixelsPerImagePixel) const {
  const QImage *chosen = &m_image;
  double scale = 1.0;
  for (const QImage &level : m_levels) {
    // Each level halves the scale: at 0.3 the 0.5 level passes, 0.25 would be too coarse, so 0.5
    // is used.
    scale /= 2;
    if (scale < pixelsPerImagePixel)
      break;
    chosen = &level;
  }
  return *chosen;
}

} // namespace tavrin
