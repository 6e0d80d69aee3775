/*
 * Builds cloud paths and file names by joining text, and draws new document ids for a signed-in
 * user. The user's document paths grow from userDoc through the builders for each level, so
 * changing one moves everything beneath it. Parts are joined as given, with no check for empty
 * values or slashes.
 */
#include "sync/firebase_paths.h"

#include "cloud/cloud_app.h"

#include <QFileInfo>

#include <stdexcept>

namespace tavrin {

namespace FirebasePaths {

QString userDoc(const QString &uid) { return "users/" + uid; }
QString userProjects(const QString &uid) { return userDoc(uid) + "/projects"; }
QString projectDoc(const QString &uid, const QString &projectId) {
  return userProjects(uid) + "/" + projectId;
}
QString filesCollection(const QString &uid, const QString &projectId) {
  return projectDoc(uid, projectId) + "/files";
}
QString fileDoc(const QString &uid, const QString &projectId, const QString &pageId) {
  return filesCollection(uid, projectId) + "/" + pageId;
}
QString userProjectFileCalculatorMain(const QString &uid, const QString &projectId,
                                      const QString &pageId) {
  return fileDoc(uid, projectId, pageId) + "/calculator/main";
}
QString userProjectFileCalculatorVolume(const QString &uid, const QString &projectId,
                                        const QString &pageId) {
  return fileDoc(uid, projectId, pageId) + "/calculator/volume";
}
QString userStatsDoc(const QString &uid) { return userDoc(uid) + "/metadata/stats"; }
QString projectGuardDoc(const QString &uid, const QString &projectId) {
  return userStatsDoc(uid) + "/project_guards/" + projectId;
}
// The kind becomes part of the collection's name: "page" gives "page_guards" under the stats
// document.
QString counterGuardDoc(const QString &uid, const QString &kind, const QString &id) {
  return userStatsDoc(uid) + "/" + kind + "_guards/" + id;
}
QString userPrefsDoc(const QString &uid) { return userDoc(uid) + "/metadata/preferences"; }
QString userDevicesC(const QString &uid) { return userDoc(uid) + "/devices"; }
QString deviceDoc(const QString &uid, const QString &deviceId) {
  return userDevicesC(uid) + "/" + deviceId;
}
QString userBuildItemsDoc(const QString &uid) { return userDoc(uid) + "/build_items/main"; }
QString publicAppConfig() { return "appdata/public_config"; }
QString appTutorialC() { return "appdata/configs/app_tutorials"; }
QString helpCenterTicketsC() { return "appdata/configs/help_center_tickets"; }

// Spells its prefix out instead of calling projectDoc, so a change to the document paths does not
// move stored files.
QString storageObjectName(const QString &uid, const QString &projectId, const QString &fileName) {
  return "users/" + uid + "/projects/" + projectId + "/" + fileName;
}

QString pageFileName(const QString &pageId, int64_t millis, const QString &extension) {
  return "page_" + pageId + "_" + QString::number(millis) + "." + extension;
}

QString sourceFileName(const QString &projectId, int64_t millis, const QString &extension) {
  return "project_" + projectId + "_" + QString::number(millis) + "." + extension;
}

QString pageFileExtension(const QString &fileType, const QString &localPath) {
  if (fileType == "pdf")
    return "pdf";
  // Lower-cased for comparison, so "Scan.JPG" gives "jpg".
  const QString path = localPath.toLower();
  if (path.endsWith(".webp"))
    return "webp";
  for (const char *ext : {".png", ".jpg", ".jpeg", ".heic", ".tif", ".tiff"})
    if (path.endsWith(ext))
      return QString(ext).mid(1);
  return "png";
}

QString sourceFileExtension(const QString &localPath) {
  // suffix() takes what follows the last dot and keeps its case: "plan.v2.PDF" gives "PDF", unlike
  // pageFileExtension, which gives lower case.
  const QString suffix = QFileInfo(localPath).suffix();
  return suffix.isEmpty() ? QStringLiteral("pdf") : suffix;
}

} // namespace FirebasePaths

namespace FirebaseIds {
namespace {

// Runs before an id is drawn, so a signed-out caller gets the exception and no id.
void requireSignedIn(CloudApp &app) {
  if (!app.auth().currentUser())
    throw std::logic_error("No authenticated user. A real uid is required.");
}

} // namespace

QString newProjectId(CloudApp &app) {
  requireSignedIn(app);
  return CloudDocumentStore::newDocumentId();
}

// The project id is ignored: page ids are drawn the same way as project ids and carry no trace of
// their project.
QString newPageId(CloudApp &app, const QString &) {
  requireSignedIn(app);
  return CloudDocumentStore::newDocumentId();
}

} // namespace FirebaseIds

} // namespace tavrin
