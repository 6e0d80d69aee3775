// Plan images a user imports (PNG, JPEG, TIFF, WebP, and whatever else the image codec reads)
// are outside input: read within a memory bound checked from the header before any pixel is
// decoded, and refused whole when damaged.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>

#include <cstdint>
#include <stdexcept>

namespace tavrin {

// An image that cannot be taken as a page: damaged, not an image, or too large. Its text is for
// the user.
class PlanImageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Bytes a decoded image may take at most: the bound the canvas decodes page images within (the
// image codec's default), so every image taken at import can be opened.
inline constexpr int64_t kMaxPlanImageBytes = int64_t{256} << 20;

// The whole image, decoded. Throws PlanImageError when it does not decode whole (a JPEG that
// ends before its end marker counts as damaged), or when its pixels would take more than
// `maxBytes`. Touches nothing shared: it may run on any thread.
QImage readPlanImage(const QByteArray &bytes, int64_t maxBytes = kMaxPlanImageBytes);

// readPlanImage on a worker thread; the image is not kept.
QCoro::Task<void> checkPlanImage(QByteArray bytes, int64_t maxBytes = kMaxPlanImageBytes);

} // namespace tavrin
