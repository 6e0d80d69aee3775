// What a build item dragged from the desktop panel onto a calculator row carries: JSON with its
// id, name, cost and markup under our own MIME type.
#pragma once

#include "calculator/model/build_items_controller.h"

#include <QByteArray>

#include <optional>

namespace tavrin {

inline constexpr char kBuildItemMimeType[] = "application/x-tavrin-build-item";

QByteArray encodeBuildItemDrag(const BuildItem &item);
// None for anything but such an object of at most 16 KiB (drops can come from any application):
// a non-empty text id and name, and numbers for cost and markup.
std::optional<BuildItem> decodeBuildItemDrag(const QByteArray &data);

} // namespace tavrin
