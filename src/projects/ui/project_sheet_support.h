// What the project sheets share beyond the shared sheet pieces: their assets, and the binding of
// a file sheet to its controller.
#pragma once

#include "app/ui/modals.h"
#include "projects/ui/progress_button.h"
#include "shared/ui/sheet_support.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// Registers the sheets' SVG assets (theirs and those they share with the projects screen); call
// before drawing one of them.
void ensureProjectSheetAssets();

// Keeps a file sheet in step with its controller (the create-project or the add-page one): the
// button follows the state, the close button and every other way out are blocked while the
// work runs, each new error message shows once as a snackbar, and the sheet closes when the
// work is done. `onChange` runs after each change.
template <typename Controller>
void bindFileSheet(QWidget *sheet, Controller &controller, ProgressButton *button,
                   QAbstractButton *close, std::function<void()> onChange = {}) {
  closeWithOwner(sheet, &controller);
  new PopGuard(sheet, [watched = QPointer<Controller>(&controller)] {
    return watched && watched->state().inProgress;
  });
  auto lastError = std::make_shared<std::optional<QString>>(controller.state().errorMessage);
  auto refresh = [sheet, &controller, button, close, lastError, onChange] {
    const auto &state = controller.state();
    button->setState(state);
    close->setEnabled(!state.inProgress);
    if (state.errorMessage && state.errorMessage != *lastError)
      Methods::showSnackbar(sheet, *state.errorMessage);
    *lastError = state.errorMessage;
    if (onChange)
      onChange();
  };
  QObject::connect(&controller, &Controller::stateChanged, sheet, refresh);
  QObject::connect(&controller, &Controller::finished, sheet,
                   [sheet] { ModalOverlay::pop(sheet); });
  refresh();
}

} // namespace tavrin
