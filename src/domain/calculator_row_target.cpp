/*
 * Builds calculator row ids and parses them back into targets. The rowId methods share joinRowId,
 * which encodes each id; the parsers split at ":" first and decode the pieces afterwards, so an
 * encoded colon never counts as a separator.
 */
#include "domain/calculator_row_target.h"

#include "support/uri_encoding.h"

#include <QStringList>

#include <array>
#include <stdexcept>

namespace tavrin {

namespace {

// Indexed by PartSlot in both directions, so the order must match that enum.
constexpr std::array<const char *, 3> kPartPrefixes = {"component", "partPerimeter", "partWall"};

QString joinRowId(const char *prefix, std::initializer_list<QString> ids) {
  QString rowId = QLatin1String(prefix);
  // The reserved size counts one ":" per id but uses unencoded lengths, so it is only an estimate:
  // "a:b" counts as 3 yet is written as "a%3Ab".
  qsizetype size = rowId.size();
  for (const QString &id : ids)
    size += 1 + id.size();
  rowId.reserve(size);
  for (const QString &id : ids) {
    rowId += QLatin1Char(':');
    rowId += encodeUriComponent(id);
  }
  return rowId;
}

// The pieces after the prefix, decoded; none when a piece does not decode.
std::optional<QStringList> decodePieces(const QStringList &pieces) {
  QStringList decoded;
  try {
    // Starts at 1 because piece 0 is the prefix.
    for (qsizetype i = 1; i < pieces.size(); ++i)
      decoded.push_back(decodeUriComponent(pieces[i]));
  } catch (const std::invalid_argument &) {
    return std::nullopt;
  }
  return decoded;
}

} // namespace

QString PerimeterTarget::rowId() const { return joinRowId("perimeter", {pageId, measurementId}); }

QString WallTarget::rowId() const { return joinRowId("wall", {pageId, measurementId}); }

QString ComponentTarget::rowId() const {
  return joinRowId("component", {pageId, measurementId, partId});
}

QString PartTarget::rowId() const {
  return joinRowId(kPartPrefixes[static_cast<std::size_t>(slot)], {pageId, measurementId, partId});
}

std::optional<PartTarget> PartTarget::parse(const QString &rowId) {
  const QStringList pieces = rowId.split(':');
  // A prefix and three ids. Empty pieces count too, so "component:p::x" passes with an empty
  // measurement id.
  if (pieces.size() != 4)
    return std::nullopt;
  for (std::size_t i = 0; i < kPartPrefixes.size(); ++i) {
    if (pieces[0] != QLatin1String(kPartPrefixes[i]))
      continue;
    const auto ids = decodePieces(pieces);
    if (!ids)
      return std::nullopt;
    return PartTarget{static_cast<PartSlot>(i), (*ids)[0], (*ids)[1], (*ids)[2]};
  }
  return std::nullopt;
}

std::optional<DerivedTarget> DerivedTarget::parse(const QString &rowId) {
  if (PartTarget::parse(rowId))
    return std::nullopt;
  const QStringList pieces = rowId.split(':');
  if (pieces.size() != 3)
    return std::nullopt;
  // Only perimeter and wall are recognised here; a "component" id is left to PartTarget.
  DerivedKind kind;
  if (pieces[0] == QLatin1String("perimeter"))
    kind = DerivedKind::perimeter;
  else if (pieces[0] == QLatin1String("wall"))
    kind = DerivedKind::wall;
  else
    return std::nullopt;
  const auto ids = decodePieces(pieces);
  if (!ids)
    return std::nullopt;
  return DerivedTarget{kind, (*ids)[0], (*ids)[1]};
}

// The prefix differs as well as the length: "wall" without a part, "partWall" with one.
QString WallAt::wallRowId() const {
  if (!partId)
    return WallTarget{pageId, measurementId}.rowId();
  return PartTarget{PartSlot::wall, pageId, measurementId, *partId}.rowId();
}

} // namespace tavrin
