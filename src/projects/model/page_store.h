// The page writes and reads the canvas needs from the open project. The projects session holds
// the one over its controllers and hands it to the canvas, which it outlives.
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
  // Stores and syncs the page's measurements; the open page, when it is `page`, takes them when
  // the write's turn comes and goes back when it fails. After a stale version it reloads the
  // page into the open-page holder and completes (with a snackbar unless suppressed).
  virtual QCoro::Task<void> updateProjectPageMeasurements(ProjectPage page, QString reason,
                                                          bool suppressStaleErrors) = 0;
  // Takes one edit of `page`'s measurements: the open page, when it is `page`, shows it before
  // this returns (the first wait), and is put back when the write fails; then it is stored and
  // synced. Fails and recovers as updateProjectPageMeasurements.
  virtual QCoro::Task<void> applyMeasurementEdit(ProjectPage page, MeasurementEdit edit,
                                                 QString reason, bool suppressStaleErrors) = 0;
  // Sets the open page's scale (none clears it), shown on the open page before the first wait
  // and put back when refused; throws PageWriteRejected when refused.
  virtual QCoro::Task<void> setProjectPageScale(ProjectPage page, std::optional<Scale> scale,
                                                std::optional<QSizeF> sheetSizePts) = 0;
  // The page as the project's page list now holds it, else as fetched; none when gone.
  virtual QCoro::Task<std::optional<ProjectPage>> fetchPageById(QString projectId,
                                                                QString pageId) = 0;
  // Publishes a written page into the project's page list.
  virtual void upsertPageInState(const ProjectPage &page) = 0;
};

class ProjectLocalController;
class ProjectPagesControllers;

// PageStore over the open-project controller. A stale-version rejection becomes
// PageWriteRejected with `staleVersion` set.
class ControllerPageStore final : public PageStore {
public:
  ControllerPageStore(ProjectLocalController &controller, ProjectPagesControllers &pageLists)
      : m_controller(controller), m_pageLists(pageLists) {}

  QCoro::Task<void> updateProjectPageMeasurements(ProjectPage page, QString reason,
                                                  bool suppressStaleErrors) override;
  QCoro::Task<void> applyMeasurementEdit(ProjectPage page, MeasurementEdit edit, QString reason,
                                         bool suppressStaleErrors) override;
  QCoro::Task<void> setProjectPageScale(ProjectPage page, std::optional<Scale> scale,
                                        std::optional<QSizeF> sheetSizePts) override;
  QCoro::Task<std::optional<ProjectPage>> fetchPageById(QString projectId, QString pageId) override;
  void upsertPageInState(const ProjectPage &page) override;

private:
  ProjectLocalController &m_controller;
  ProjectPagesControllers &m_pageLists;
};

} // namespace tavrin
