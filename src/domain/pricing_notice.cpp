/*
 * Reduces a perimeter-pricing operation that did not take effect to a few facts, then picks the
 * sentence the user sees from them. The operation is read leniently when the notice is built, and
 * the message later depends on the stored facts alone. A failed task is worded by what it touched,
 * a no-op by its kind.
 */
#include "domain/pricing_notice.h"

#include "domain/document_reading.h"
#include "support/map_read.h"

namespace tavrin {

namespace {

// Text under `key`, none for anything else: a failed operation may be malformed.
std::optional<QString> textAt(const Map &operation, const char *key) {
  const Map *value = valueAt(operation, key);
  return value && value->is_string() ? std::optional(textValue(*value)) : std::nullopt;
}

} // namespace

PricingNotice PricingNotice::fromOperation(const Map &operation, bool failed,
                                           const std::optional<QString> &reason) {
  PricingNotice notice;
  notice.kind = textAt(operation, "kind").value_or(QString());
  notice.partId = textAt(operation, "partId");
  // Either sign is enough: a kind such as "wallHeight" counts by its prefix, any other kind only
  // when its "target" is "wall".
  notice.isWall =
      notice.kind.startsWith(QLatin1String("wall")) || isText(valueAt(operation, "target"), "wall");
  notice.reason = reason;
  notice.failed = failed;
  return notice;
}

QString PricingNotice::message() const {
  // Failure is tested first because a failed operation may have no usable kind. The wall test
  // precedes the partId test, so a wall change that names a part still gets the wall text.
  if (failed) {
    if (isWall)
      return QStringLiteral("Couldn't save the wall change. It was not applied.");
    if (!partId)
      return QStringLiteral("Couldn't save the perimeter pricing change. It was not applied.");
    return QStringLiteral("Couldn't save the part's pricing change. It was not applied.");
  }
  if (kind == QLatin1String("wallRestore"))
    return QStringLiteral("Couldn't undo \u2014 the wall changed on another device.");
  if (kind == QLatin1String("wallCreate")) {
    // An absent reason compares unequal to the text, so it leads to the removed-wall message
    // below.
    if (reason == QStringLiteral("wall-exists"))
      return QStringLiteral("Another device set this wall height first, so theirs is kept.");
    return QStringLiteral(
        "Your wall height wasn't saved because the wall was removed on another device.");
  }
  if (kind == QLatin1String("wallHeight"))
    return QStringLiteral("Your wall height wasn't saved because the wall was removed or "
                          "replaced on another device.");
  if (kind == QLatin1String("wallClear"))
    return QStringLiteral("The wall height was already changed on another device.");
  return QStringLiteral("Your wall pricing change wasn't saved because the wall was removed or "
                        "replaced on another device.");
}

} // namespace tavrin
