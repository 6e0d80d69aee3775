// The projects feature in the provider container: every signed-in user's scope gets the open
// project, the canvas holders, the projects session (built once the sync engine exists) and the
// ports the shell and the canvas gate find there.
#pragma once

#include <QString>

namespace tavrin {

class AppContainer;

// Needs in `container`: AppSyncStartup, CloudApp, SnackbarService and FilePickerService; reads
// the user's PreferencesLocalNotifier when an earlier step put one in the scope. Imported plan
// files go to `filesDirectory`.
void addProjectServices(AppContainer &container, const QString &filesDirectory);

} // namespace tavrin
