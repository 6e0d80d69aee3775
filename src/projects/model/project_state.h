// The open project and the state of the controller that edits it.
#pragma once

#include "domain/project.h"
#include "support/state_holder.h"

#include <QString>

#include <optional>

namespace tavrin {

// The open project: set by the projects screens when a project is opened, none at start; edits
// of the open project's details update it. Nothing clears it.
using ProjectActiveHolder = StateHolder<std::optional<Project>>;

// The state of the open-project controller.
struct ProjectState {
  bool isLoading = false;       // an operation of the controller runs
  std::optional<QString> error; // the last failure's message

  // Replaces both fields: leaving `error` out clears it.
  ProjectState copyWith(bool loading, std::optional<QString> newError = std::nullopt) const {
    return {loading, std::move(newError)};
  }
  bool operator==(const ProjectState &) const = default;
};

} // namespace tavrin
