// What a build item dragged from the desktop panel onto a calculator row carries: JSON with its
// id, name, cost and markup under our own MIME type.
#pragma once

#include "calculator/model/build_items_controller.h"

#include <QByteArray>

#include <optional>

namespace tavrin {

inline constexpr char kBuildItemMimeType[] = "application/x-tavrin-build-item";

QByteArray encodeBuildItemDrag(const BuildItem &item);
// None for data that is not such an object, or lacks a non-empty id or name.
std::optional<BuildItem> decodeBuildItemDrag(const QByteArray &data);

} // namespace tavrin
