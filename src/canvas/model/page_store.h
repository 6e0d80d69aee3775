// The page writes and reads the canvas needs from the open project; the projects model adapts
// its controllers to it.
#pragma once

#include "domain/project_page.h"
#include "domain/scale.h"
#include "sync/measurement_edit.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tavrin {

// A page write the cloud refused. `staleVersion`: the page had changed elsewhere and the store
// has already loaded the latest one.
class PageWriteRejected : public std::runtime_error {
public:
  PageWriteRejected(const std::string &what, bool staleVersion)
      : std::runtime_error(what), m_staleVersion(staleVersion) {}
  bool staleVersion() const { return m_staleVersion; }

private:
  bool m_staleVersion;
};

class PageStore {
public:
  virtual ~PageStore() = default;
  // Stores and syncs the page's measurements. After a stale version it reloads the page into
  // the open-page holder and completes (with a snackbar unless suppressed).
  virtual QCoro::Task<void> updateProjectPageMeasurements(ProjectPage page, QString reason,
                                                          bool suppressStaleErrors) = 0;
  // Stores and syncs one edit of the page's measurements; `page` is the page with the edit
  // applied. Fails and recovers as updateProjectPageMeasurements.
  virtual QCoro::Task<void> applyMeasurementEdit(ProjectPage page, MeasurementEdit edit,
                                                 QString reason, bool suppressStaleErrors) = 0;
  // Stores the page's scale (none clears it); throws PageWriteRejected when refused.
  virtual QCoro::Task<void> setProjectPageScale(ProjectPage page, std::optional<Scale> scale,
                                                std::optional<QSizeF> sheetSizePts) = 0;
  // The page as the project's page list now holds it, else as fetched; none when gone.
  virtual QCoro::Task<std::optional<ProjectPage>> fetchPageById(QString projectId,
                                                                QString pageId) = 0;
  // Publishes a written page into the project's page list.
  virtual void upsertPageInState(const ProjectPage &page) = 0;
};

} // namespace tavrin
