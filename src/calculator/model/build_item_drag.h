// The payload of a build item dragged from the build-item panel onto a calculator row: its id,
// name, cost and markup as a small JSON object under one MIME type.
#pragma once

#include "calculator/model/build_items_controller.h"

#include <QByteArray>

#include <optional>

namespace tavrin {

inline constexpr char kBuildItemDragMimeType[] = "application/x-tavrin-build-item";

QByteArray encodeBuildItemDrag(const BuildItem &item);
// None for anything but a well-formed payload of at most 64 KiB (drops can come from any
// application): an object with text "id" and "name" and finite numbers "cost" and "markup".
std::optional<BuildItem> decodeBuildItemDrag(const QByteArray &payload);

} // namespace tavrin
