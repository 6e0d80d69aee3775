#include "cloud_server/sample_project.h"

#include "cloud_server/document_store.h"
#include "domain/project.h"
#include "support/map_read.h"

#include <QFile>

#include <stdexcept>

// Resources of a static library are not registered by themselves.
static void initSamplePlanResource() { Q_INIT_RESOURCE(cloud_server); }

namespace tavrin::SampleProject {
namespace {

const char *const kPlanResource = ":/cloud_server/sample_plan.png";
const char *const kPlanContentType = "image/png";

std::string projectPath(const std::string &uid) {
  return "users/" + uid + "/projects/" + kProjectId;
}

} // namespace

const std::string &plan() {
  static const std::string bytes = [] {
    initSamplePlanResource();
    QFile file(kPlanResource);
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("the sample plan is not packaged");
    return file.readAll().toStdString();
  }();
  return bytes;
}

bool add(DocumentTransaction &txn, FileStorage &files, const std::string &uid,
         const FileStorage::Blob &blob, const DateTime &now) {
  const DocumentPath project = DocumentPath::document(projectPath(uid));
  const DocumentTransaction::Stored stored = txn.read(project);
  // A tombstone's version tells of a sample the user deleted.
  if (stored.exists || stored.version > 0)
    return false;
  // Named as the application names the pages it uploads: page_<pageId>_<millis>.<ext>.
  const std::string object = projectPath(uid) + "/page_" + kPageId + "_" +
                             std::to_string(now.microsecondsSinceEpoch / 1000) + ".png";
  const std::string reference = files.record(uid, object, kPlanContentType, blob).downloadReference;

  ProjectPage page;
  page.uid = kPageId;
  page.projectUID = kProjectId;
  page.name = "Page 1";
  page.serverPath = toQString(reference);
  page.type = ProjectFileType::image;
  page.sizeInBytes = double(blob.size);
  page.createdAt = page.lastEdited = now;

  Project sample;
  sample.uid = kProjectId;
  sample.name = kName;
  sample.isDemo = true;
  sample.measurementSystem = MeasurementSystem::imperial; // the plan is drawn in feet and inches
  sample.pagesPreview = {page};
  sample.totalPages = 1;
  sample.totalStorageSizeInBytes = double(blob.size);
  sample.originalSourceUrl = page.serverPath; // the plan is its own original
  sample.created = sample.lastEdited = now;

  Map projectMap = sample.toMap();
  projectMap["isDeleted"] = false;
  projectMap["deletedAt"] = nullptr;
  txn.put(project, std::move(projectMap));
  txn.put(DocumentPath::document(projectPath(uid) + "/files/" + kPageId), page.toMap());
  return true;
}

} // namespace tavrin::SampleProject
