// What a tablet or phone canvas screen hands the registered "ShareBottomSheet" as its extra
// object: the canvas viewport to capture. The sheet itself lives with the export screens, which
// the canvas screens do not link, so the canvas reaches it through the screen registry by name
// and both name the request from here.
#pragma once

#include <QPointer>
#include <QWidget>

namespace tavrin {

struct ShareSheetRequest {
  QPointer<QWidget> boundary; // the viewport that "Screenshot" grabs
};

} // namespace tavrin
