// The project sheets over a desktop-sized window with a snackbar strip, on the open-project
// controller's fixture, with a file picker whose answers (or failures) the test queues.
#pragma once

#include "controller_fixture.h"

#include "app/ui/modals.h"
#include "app/ui/snackbar_host.h"
#include "domain/custom_exception.h"
#include "projects/model/file_sheets.h"
#include "widget_grab.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <variant>

namespace tavrin::test {

class SheetsFixture : public ControllerFixture {
protected:
  SheetsFixture();
  ~SheetsFixture() override;

  static PlatformPickedFile plan(const QString &name) {
    return {planBytes(name), name, "/picked/" + name};
  }
  static PlatformPickedFile broken() {
    return {QByteArray("not a pdf"), "broken.pdf", "/picked/broken.pdf"};
  }
  // The modal showing on the window; null when none.
  ModalOverlay *openModal() const;
  // True once the modal holding `sheet` has closed (its deletion may still be pending).
  template <typename T> static bool closed(const QPointer<T> &sheet) {
    return !sheet || !sheet->isVisible();
  }
  // The last shown widget of that type on the window; null when none.
  template <typename T> T *shown() const {
    T *last = nullptr;
    for (T *widget : window.findChildren<T *>())
      if (widget->isVisible())
        last = widget;
    return last;
  }
  // The text of the snackbar showing; empty when none.
  QString snackbar() const;
  // Presses Escape on the modal and clicks its barrier; true when it is still open after both.
  bool survivesDismissal(ModalOverlay *modal);
  // Expects no control of `sheet` out of reach (controlsOutOfReach); writes a screenshot `name`
  // scrolled to the end.
  void expectEveryControlReachable(QWidget *sheet, const QString &name);
  // Writes the window to <screenshot folder>/<name>.png; the image's colour count.
  int screenshot(const QString &name);
  int screenshot(QWidget &widget, const QString &name);

  QWidget window;
  SnackbarHost *snackbarHost;
  FakeFilePicker sheetPicker;
  FilePickerService sheetFiles{sheetPicker};
  UserPreferences preferences{.measurementSystem = MeasurementSystem::metric};
  CreateProjectController create{*repo, sheetFiles, [this] { return preferences; }};
  AddPageController add{*repo, sheetFiles};
};

} // namespace tavrin::test
