/*
 * Turns a build item into compact JSON for a drag and back again, giving nothing for data it
 * cannot use.
 */
#include "calculator/model/build_item_drag.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tavrin {

namespace {
// A drag payload is a few short fields; anything larger did not come from the panel.
constexpr qsizetype kMaxPayloadBytes = 16 * 1024;
} // namespace

QByteArray encodeBuildItemDrag(const BuildItem &item) {
  const QJsonObject object{
      {"id", item.id}, {"name", item.name}, {"cost", item.cost}, {"markup", item.markup}};
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BuildItem> decodeBuildItemDrag(const QByteArray &data) {
  // Checked before parsing, so an oversized payload costs no parse.
  if (data.size() > kMaxPayloadBytes)
    return std::nullopt;
  const QJsonDocument json = QJsonDocument::fromJson(data);
  if (!json.isObject())
    return std::nullopt;
  const QJsonObject object = json.object();
  // A missing or wrongly typed field reads as an empty string or 0. The check below therefore
  // catches a bad id or name, while a missing cost or markup passes as 0.
  BuildItem item{.id = object.value("id").toString(),
                 .name = object.value("name").toString(),
                 .cost = object.value("cost").toDouble(),
                 .markup = object.value("markup").toDouble()};
  if (item.id.isEmpty() || item.name.isEmpty())
    return std::nullopt;
  return item;
}

} // namespace tavrin
