// The cloud paths of the signed-in user's documents and of the shared application data, new
// project and page ids, and the names of stored page and source files. The client addresses
// documents by path, so every builder gives the path text; none reads or writes.
#pragma once

#include <QString>

#include <cstdint>

namespace tavrin {

class CloudApp;

namespace FirebasePaths {

QString userDoc(const QString &uid);
QString userProjects(const QString &uid);
QString projectDoc(const QString &uid, const QString &projectId);
QString filesCollection(const QString &uid, const QString &projectId);
QString fileDoc(const QString &uid, const QString &projectId, const QString &pageId);
QString userProjectFileCalculatorMain(const QString &uid, const QString &projectId,
                                      const QString &pageId);
QString userProjectFileCalculatorVolume(const QString &uid, const QString &projectId,
                                        const QString &pageId);
QString userStatsDoc(const QString &uid);
// The guard that marks a project as counted in the user's statistics.
QString projectGuardDoc(const QString &uid, const QString &projectId);
// Marks one counted event ("page" added, "source" uploaded) of the project counters, so a retry
// counts nothing again.
QString counterGuardDoc(const QString &uid, const QString &kind, const QString &id);
QString userPrefsDoc(const QString &uid);
QString userDevicesC(const QString &uid);
QString deviceDoc(const QString &uid, const QString &deviceId);
QString userBuildItemsDoc(const QString &uid);
QString publicAppConfig();
QString appTutorialC();
QString helpCenterTicketsC();

// "users/<uid>/projects/<projectId>/<fileName>": where a project's files are stored.
QString storageObjectName(const QString &uid, const QString &projectId, const QString &fileName);
// "page_<pageId>_<millis>.<ext>".
QString pageFileName(const QString &pageId, int64_t millis, const QString &extension);
// "project_<projectId>_<millis>.<ext>".
QString sourceFileName(const QString &projectId, int64_t millis, const QString &extension);
// "pdf" for the file type "pdf"; else from the lower-cased path: "webp", the path's own
// extension for png, jpg, jpeg, heic, tif and tiff, and "png" for anything else.
QString pageFileExtension(const QString &fileType, const QString &localPath);
// The path's extension without its dot, or "pdf" when it has none.
QString sourceFileExtension(const QString &localPath);

} // namespace FirebasePaths

namespace FirebaseIds {

// New ids from the store's automatic document ids; nothing is written. Throw std::logic_error
// when nobody is signed in: a real uid is required.
QString newProjectId(CloudApp &app);
QString newPageId(CloudApp &app, const QString &projectId);

} // namespace FirebaseIds

} // namespace tavrin
