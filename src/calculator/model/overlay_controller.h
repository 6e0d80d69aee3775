// What the pricing and the volume calculators share in keeping a page's calculator document:
// the open page (phones and tablets) or every page of the open project (desktop) loaded from
// the local copy and the cloud, followed live, edited and saved through the page's store.
//
// Three rules keep a user's edits from being lost: a cloud copy is shown with the page's unsent
// edits laid over it (the store merges them row by row and field by field); an edit waits until
// its page's first document is known, so it never builds on an empty stand-in, and a page whose
// cloud copy cannot be read opens from its local rows; a page whose local rows could not be read
// refuses edits instead of overwriting them.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/project_page.h"
#include "support/async_value.h"
#include "support/clock.h"
#include "support/task_scope.h"
#include "sync/calculator_overlay_repository.h"
#include "sync/calculator_overlay_store.h"

#include <QCoro/QCoroTask>
#include <QPromise>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

// What a calculator controller is made from; a change of any of it makes a new controller.
struct CalculatorInputs {
  std::optional<QString> uid;
  std::optional<QString> projectId;
  // The open page; single-page mode only.
  std::optional<ProjectPage> activePage;
  // The project's pages (repeated ids are dropped, the first kept).
  std::vector<ProjectPage> pages;
  bool grouped = false;
};

// The pages in project order, repeated ids dropped (the first kept); they point into `pages`.
std::vector<const ProjectPage *> resolvedGroupedPages(const std::vector<ProjectPage> &pages);

template <typename Row> class OverlayController : public NotifierSignals {
public:
  using Doc = CalculatorDocument<Row>;
  using Repository = OverlayRepository<Row>;
  using Store = OverlayStore<Row>;

  // The repository, the store and the clock must outlive the controller.
  OverlayController(CalculatorInputs inputs, Repository &repository, Store &store, Clock &clock);
  ~OverlayController() override;

  const AsyncValue<Doc> &state() const { return m_state; }
  const CalculatorInputs &inputs() const { return m_inputs; }
  // The latest document of each page in play.
  const std::map<QString, Doc> &docsByPage() const { return m_docsByPage; }
  // Completes once the page's first document is known: true when it loaded, false when it
  // failed or the controller went away. A page not in play counts as loaded.
  QCoro::Task<bool> awaitPageLoaded(QString pageId);

protected:
  // Starts loading; called once by the concrete controller's constructor.
  void start();

  // The document as this kind keeps it for the page.
  virtual Doc normalize(const Doc &doc, const ProjectPage &page) const = 0;
  // The page's first document when the cloud has none.
  virtual QCoro::Task<Doc> resolveWithoutRemote(ProjectPage page, std::optional<Doc> local) = 0;
  // Row id to owning page id, from the documents and the pages in play.
  virtual std::map<QString, QString> buildRowOwners() const = 0;
  // Whether the merged document shows a page's row (`measurementIds`: the page's calculator
  // measurements).
  virtual bool keepsRow(const QSet<QString> &measurementIds, const QString &rowId,
                        const Row &row) const = 0;
  // The merged order: each page's marker followed by its rows.
  virtual std::vector<QString> mergedRowOrder(const std::vector<ProjectPage> &pages) const = 0;
  // An edit reached a page whose first document could not be loaded.
  virtual void refuseUnloadedPage(const ProjectPage &page) = 0;

  // The page that owns a row, or none.
  std::optional<ProjectPage> pageForRow(const QString &rowId) const;
  // As pageForRow, once the page's first document is known; none (after refuseUnloadedPage)
  // when it could not be loaded or when the controller went away meanwhile.
  QCoro::Task<std::optional<ProjectPage>> pageForEdit(QString rowId);
  // The page's latest document, or an empty one.
  Doc docForPage(const QString &pageId) const;
  // Edits the document of the row's page once it is known: `edit` gives the changed document
  // (saved with the version raised), or none to change nothing. Nothing happens without a user
  // or for a row no page owns.
  using PageEdit = std::function<std::optional<Doc>(const ProjectPage &, const Doc &)>;
  QCoro::Task<void> editPageOfRow(QString rowId, PageEdit edit);
  // Shows the edited document at once, then saves it.
  QCoro::Task<void> persistPageDoc(ProjectPage page, Doc doc);
  Doc bumped(Doc doc) const;
  // The pages in play: the resolved project pages, or the open page alone.
  const std::vector<ProjectPage> &pagesInPlay() const { return m_pagesInPlay; }
  const std::set<QString> &erroredPages() const { return m_erroredPages; }

  CalculatorInputs m_inputs;
  Repository &m_repository;
  Store &m_store;
  Clock &m_clock;
  // Ended first thing in the destructor: a wait that ends after the controller went (or was
  // replaced) unwinds with OwnerGone.
  TaskScope m_tasks;

private:
  enum class PageLoad { pending, loaded, failed };
  struct PageGate {
    PageLoad load = PageLoad::pending;
    std::unique_ptr<QPromise<void>> done;
  };

  QCoro::Task<void> initSinglePage();
  QCoro::Task<void> initGrouped();
  QCoro::Task<Doc> resolveInitialDocForPage(ProjectPage page, std::optional<Doc> local);
  void openGate(const QString &pageId);
  void settleGate(const QString &pageId, PageLoad load);
  // Pages still loading will not load: their waiting edits are refused.
  void failLoad(const std::exception &error);
  void subscribe(const ProjectPage &page);
  void onRemoteDoc(const ProjectPage &page, const std::optional<Doc> &doc);
  void onStreamError(const QString &pageId, const QString &message);
  void setSinglePageDoc(const Doc &doc);
  void emitGroupedState();
  // The shown rows of every page, the versions summed, the latest edit time.
  Doc mergedDoc() const;
  void setState(AsyncValue<Doc> state);

  AsyncValue<Doc> m_state = AsyncValue<Doc>::loading();
  // Fixed with the inputs; kept whole because the row-order helpers take page lists.
  std::vector<ProjectPage> m_pagesInPlay;
  // Into m_pagesInPlay.
  std::map<QString, const ProjectPage *> m_pagesById;
  std::map<QString, Doc> m_docsByPage;
  std::map<QString, QString> m_rowOwners;
  std::set<QString> m_erroredPages;
  std::map<QString, PageGate> m_gates;
  std::vector<std::unique_ptr<DocumentListener>> m_subscriptions;

protected:
  const std::map<QString, const ProjectPage *> &pagesById() const { return m_pagesById; }
  const std::map<QString, QString> &rowOwners() const { return m_rowOwners; }
};

extern template class OverlayController<CalculatorRow>;
extern template class OverlayController<VolumeCalculatorRow>;

} // namespace tavrin
