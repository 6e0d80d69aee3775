#include "calculator/model/build_item_drag.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tavrin {
namespace {

constexpr qsizetype kMaxPayloadBytes = 64 * 1024;

std::optional<double> finiteNumber(const nlohmann::json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number())
    return std::nullopt;
  const double value = it->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<QString> text(const nlohmann::json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

} // namespace

QByteArray encodeBuildItemDrag(const BuildItem &item) {
  const nlohmann::json object = {{"id", item.id.toStdString()},
                                 {"name", item.name.toStdString()},
                                 {"cost", item.cost},
                                 {"markup", item.markup}};
  return QByteArray::fromStdString(object.dump());
}

std::optional<BuildItem> decodeBuildItemDrag(const QByteArray &payload) {
  if (payload.size() > kMaxPayloadBytes)
    return std::nullopt;
  const nlohmann::json object = nlohmann::json::parse(payload.begin(), payload.end(), nullptr,
                                                      /*allow_exceptions=*/false);
  if (!object.is_object())
    return std::nullopt;
  const auto id = text(object, "id");
  const auto name = text(object, "name");
  const auto cost = finiteNumber(object, "cost");
  const auto markup = finiteNumber(object, "markup");
  if (!id || !name || !cost || !markup)
    return std::nullopt;
  return BuildItem{.id = *id, .name = *name, .cost = *cost, .markup = *markup};
}

} // namespace tavrin
