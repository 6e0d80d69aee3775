/*
 * Builds a project repository over the database, cloud app, clock and engine of the sync engine
 * test, and gives tests short ways to make projects, read files and play a second device. The
 * second-device helpers read the current version from the cloud document and send a mutation on
 * it, so the cloud accepts the change while the local row stays behind. A local write made after
 * that starts from an old version, which is how tests reach the stale paths. The project and page
 * must exist in the cloud before such a helper is called.
 */
#include "project_repo_fixture.h"

#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"
#include "sync/versioned_sync_api.h"

namespace tavrin::test {

// The file service gets a function and asks it for the folder, so the fixture must outlive the
// service. The repository is the last member declared and is therefore destroyed before the file
// service and the renderer it was built on.
ProjectRepoFixture::ProjectRepoFixture() : files([this] { return filesDir(); }) {
  repo = std::make_unique<ProjectRepo>(
      ProjectRepoServices{*db, *app, connectivity, *engine, files, raster, clock});
}

QByteArray ProjectRepoFixture::planBytes(const QString &name) {
  return readFile(QStringLiteral(TAVRIN_PLANS_DIR) + "/" + name);
}

QByteArray ProjectRepoFixture::readFile(const QString &path) {
  QFile file(path);
  // Throws a runtime error on purpose of type: tests that catch logic errors as refusals don't
  // mistake a missing sample for one.
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

ProjectEntity ProjectRepoFixture::create(const QString &plan, const QString &name) {
  const QString ext = QFileInfo(plan).suffix();
  const ProjectFileType type = ext == "pdf" ? ProjectFileType::pdf : ProjectFileType::image;
  runTask(repo->createProject("", MeasurementSystem::imperial, name, planBytes(plan), ext, type,
                              "/picked/" + plan));
  // The new row is found as the newest live project, not by id. That holds only while no other
  // project has a later creation time, which the clock step below secures for the next call.
  ProjectEntity created = liveProjectsNewestFirst(*db, 1).findFirst().value();
  clock.advance(std::chrono::seconds(1));
  return created;
}

Project ProjectRepoFixture::projectOf(const QString &projectId) {
  return ProjectEntityMapper::toRemote(db->projectEntitys().getByKey(projectId).value(), {});
}

void ProjectRepoFixture::syncedProject(const QString &projectId) {
  ProjectEntity row = addProject(projectId);
  // Copies the version of the cloud document into the local row, so that the first write made from
  // this row is not refused as stale.
  row.serverVersion =
      readTruncatedInt(serverDocument(FirebasePaths::projectDoc(uid, projectId)), "version");
  db->writeTxn([&] { db->projectEntitys().put(row); });
}

void ProjectRepoFixture::syncedPage(const QString &projectId, const QString &pageId) {
  addPage(projectId, pageId);
}

void ProjectRepoFixture::otherDeviceRenames(const QString &projectId, const QString &name) {
  const QString path = FirebasePaths::projectDoc(uid, projectId);
  VersionedSyncApi api(*app);
  runTask(api.applyProjectMutation(projectId, readTruncatedInt(serverDocument(path), "version"),
                                   {{"name", toStd(name)}}));
}

void ProjectRepoFixture::otherDeviceSetsScale(const QString &projectId, const QString &pageId,
                                              double factor) {
  const QString path = FirebasePaths::fileDoc(uid, projectId, pageId);
  Scale scale;
  scale.uniformFactor = factor;
  VersionedSyncApi api(*app);
  runTask(api.applyPageMutation(projectId, pageId,
                                readTruncatedInt(serverDocument(path), "version"),
                                {{"scale", scale.toMap()}}));
}

void ProjectRepoFixture::otherDeviceRelabels(const QString &projectId, const QString &pageId,
                                             const QString &measurementId, const QString &label) {
  const Map doc = serverDocument(FirebasePaths::fileDoc(uid, projectId, pageId));
  // The operation carries the whole measurement with only its label changed, plus the version of
  // that measurement as its base. An id that is not on the page sends nothing.
  for (const Map &m : doc["measurements"]) {
    if (readText(m, "uid") != measurementId)
      continue;
    Map changed = m;
    changed["label"] = toStd(label);
    VersionedSyncApi api(*app);
    runTask(api.applyMeasurementMutation(
        projectId, pageId, readTruncatedInt(doc, "version"),
        {{{"type", "upsert"}, {"measurement", changed}, {"baseVersion", m["version"]}}}));
  }
}

void ProjectRepoFixture::otherDeviceDeletes(const QString &projectId, const QString &pageId,
                                            const QString &measurementId) {
  const Map doc = serverDocument(FirebasePaths::fileDoc(uid, projectId, pageId));
  for (const Map &m : doc["measurements"])
    if (readText(m, "uid") == measurementId) {
      VersionedSyncApi api(*app);
      // Two versions go along: the one of the page and the one of the measurement, both from the
      // same read of the document. Unlike a relabel, a deletion names the measurement by uid and
      // carries no body.
      runTask(api.applyMeasurementMutation(projectId, pageId, readTruncatedInt(doc, "version"),
                                           {{{"type", "delete"},
                                             {"measurementUid", toStd(measurementId)},
                                             {"baseVersion", m["version"]}}}));
    }
}

void ProjectRepoFixture::touchServerPage(const QString &projectId, const QString &pageId) {
  // The last argument merges the field into the document; a plain set would replace the page's own
  // fields.
  runTask(
      app->documents().set(FirebasePaths::fileDoc(uid, projectId, pageId), {{"touched", 1}}, true));
}

ProjectPage ProjectRepoFixture::pageWith(const QString &pageId,
                                         std::vector<CanvasMeasurement> measurements) {
  // All but the list comes from the stored row, so a save of this page can differ from it in
  // measurements only.
  ProjectPage page = PageEntityMapper::toRemote(db->pageEntitys().getByKey(pageId).value());
  page.measurements = std::move(measurements);
  return page;
}

CanvasMeasurement ProjectRepoFixture::line(const QString &id, const QString &label,
                                           const QString &pageId) {
  // The line runs from (0, 0) to (10, 0) and is 10 units long, which a uniform factor of 0.5 turns
  // into a distance of 5.
  return CanvasMeasurement::create(
      {.uid = id, .fileId = pageId, .label = label, .pointCount = 2, .points = {{0, 0}, {10, 0}}});
}

std::vector<OutboxTaskEntity> ProjectRepoFixture::allTasks() {
  return db->outboxTaskEntitys().query().findAll();
}

} // namespace tavrin::test
