// The project repository on top of the sync engine fixture: its files in the test folder, a
// renderer for the sample plans, and helpers for rows that are in step with the cloud.
#pragma once

#include "sync_engine_fixture.h"

#include "storage/local_file_service.h"
#include "storage/pdf_raster_service.h"
#include "sync/project_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin::test {

class ProjectRepoFixture : public SyncEngineTest {
protected:
  ProjectRepoFixture();

  QString filesDir() const { return QDir(dir.path()).filePath("files"); }
  static QByteArray planBytes(const QString &name);
  static QByteArray readFile(const QString &path);
  // A project made by the repository from a sample plan; its stored row.
  // The clock moves on by a second after it, so later pages sort after its pages.
  ProjectEntity create(const QString &plan, const QString &name);
  Project projectOf(const QString &projectId);
  // Local rows whose versions match the cloud documents.
  void syncedProject(const QString &projectId);
  void syncedPage(const QString &projectId, const QString &pageId);
  // Another device's edits, which the local copy has not seen.
  void otherDeviceRenames(const QString &projectId, const QString &name);
  void otherDeviceSetsScale(const QString &projectId, const QString &pageId, double factor);
  void otherDeviceRelabels(const QString &projectId, const QString &pageId,
                           const QString &measurementId, const QString &label);
  void otherDeviceDeletes(const QString &projectId, const QString &pageId,
                          const QString &measurementId);
  // A newer page version in the cloud that changes none of the page's own fields.
  void touchServerPage(const QString &projectId, const QString &pageId);
  // The stored page carrying `measurements` as its new list.
  ProjectPage pageWith(const QString &pageId, std::vector<CanvasMeasurement> measurements);
  static CanvasMeasurement line(const QString &id, const QString &label,
                                const QString &pageId = "g1");
  // Every outbox row in the order written.
  std::vector<OutboxTaskEntity> allTasks();

  LocalFileService files;
  PdfRasterService raster{{.workers = 2}};
  std::unique_ptr<ProjectRepo> repo;
};

} // namespace tavrin::test
