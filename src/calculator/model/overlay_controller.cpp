/*
 * Keeps one calculator document per page and publishes a single state from them: the open page's
 * document, or a merge across the pages when grouped. Loading shows the local copies first, then
 * resolves each page against the cloud, settles its gate so waiting edits can go on, and finally
 * starts the live listeners. Cloud copies and edits both end in setSinglePageDoc or
 * emitGroupedState, which rebuild the row owners before publishing. Decisions that depend on the
 * kind of row come from the subclass through virtual hooks.
 */
#include "calculator/model/overlay_controller.h"

#include "app/model/logger.h"
#include "cloud/cloud_exception.h"
#include "geometry/calculator_rows.h"
#include "support/task_scope.h"

#include <QCoro/QCoroFuture>

namespace tavrin {

std::vector<const ProjectPage *> resolvedGroupedPages(const std::vector<ProjectPage> &pages) {
  std::vector<const ProjectPage *> out;
  std::set<QString> seen;
  for (const ProjectPage &page : pages) {
    if (seen.insert(page.uid).second)
      out.push_back(&page);
  }
  return out;
}

// The pages are copied here and the list must not change afterwards, because m_pagesById keeps
// pointers into it.
template <typename Row>
OverlayController<Row>::OverlayController(CalculatorInputs inputs, Repository &repository,
                                          Store &store, Clock &clock)
    : m_inputs(std::move(inputs)), m_repository(repository), m_store(store), m_clock(clock) {
  if (m_inputs.grouped) {
    for (const ProjectPage *page : resolvedGroupedPages(m_inputs.pages))
      m_pagesInPlay.push_back(*page);
  } else if (m_inputs.activePage) {
    m_pagesInPlay.push_back(*m_inputs.activePage);
  }
}

template <typename Row> OverlayController<Row>::~OverlayController() {
  // Ended before the subclass's and this class's members go: the waits end touching nothing.
  m_tasks.end();
  m_subscriptions.clear();
  // Dropping the gates cancels their futures, which wakes waiting edits into OwnerGone.
  m_gates.clear();
}

// The init coroutines run at once up to their first real wait and call the subclass's virtual
// hooks, so this cannot move into the base constructor. Without a user or project no gate is
// opened, and awaitPageLoaded then answers true straight away.
template <typename Row> void OverlayController<Row>::start() {
  if (!m_inputs.uid || !m_inputs.projectId) {
    setState(AsyncValue<Doc>::data(Doc::empty()));
    return;
  }
  if (m_inputs.grouped)
    initGrouped();
  else
    initSinglePage();
}

template <typename Row> QCoro::Task<void> OverlayController<Row>::initSinglePage() {
  if (!m_inputs.activePage) {
    setState(AsyncValue<Doc>::data(Doc::empty()));
    co_return;
  }
  const ProjectPage &page = m_pagesInPlay.front();
  m_pagesById[page.uid] = &page;
  // The gate opens before the local rows are shown, so an edit made on them waits for the resolved
  // document.
  openGate(page.uid);
  setState(AsyncValue<Doc>::loading());
  try {
    std::optional<Doc> local = m_store.loadOverlay(page.uid);
    if (local)
      setSinglePageDoc(normalize(local->copyWith({.version = 0}), page));
    const Doc resolved = co_await resolveInitialDocForPage(page, local);
    setSinglePageDoc(resolved);
    // The document is stored before the gate settles, because a woken edit builds on what
    // docForPage returns.
    settleGate(page.uid, PageLoad::loaded);
    m_subscriptions.clear();
    subscribe(page);
  } catch (const OwnerGone &) {
  } catch (const std::exception &error) {
    failLoad(error);
  }
}

// Pages are resolved one after another, and each gate settles as soon as its own page is done, so
// early pages take edits while later ones load. If the second of three pages throws, the first
// stays loaded, the other two are marked failed, the state becomes an error and no listener is
// started.
template <typename Row> QCoro::Task<void> OverlayController<Row>::initGrouped() {
  const std::vector<ProjectPage> &pages = pagesInPlay();
  m_pagesById.clear();
  for (const ProjectPage &page : pages) {
    m_pagesById[page.uid] = &page;
    openGate(page.uid);
  }
  setState(AsyncValue<Doc>::loading());
  try {
    std::map<QString, std::optional<Doc>> locals;
    std::map<QString, Doc> shown;
    for (const ProjectPage &page : pages) {
      auto local = m_store.loadOverlay(page.uid);
      if (local) {
        local = local->copyWith({.version = 0});
        shown[page.uid] = normalize(*local, page);
      }
      // A page without a local copy gets an empty entry here and none in `shown`, so the merge
      // skips it until it is resolved.
      locals[page.uid] = std::move(local);
    }
    m_docsByPage = std::move(shown);
    emitGroupedState();
    for (const ProjectPage &page : pages) {
      const Doc resolved = co_await resolveInitialDocForPage(page, locals[page.uid]);
      m_docsByPage[page.uid] = resolved;
      settleGate(page.uid, PageLoad::loaded);
      emitGroupedState();
    }
    m_subscriptions.clear();
    for (const ProjectPage &page : pages)
      subscribe(page);
  } catch (const OwnerGone &) {
  } catch (const std::exception &error) {
    failLoad(error);
  }
}

// There are three outcomes. A cloud document goes through the store, and the merged result is
// used. A cloud that answers with none is recorded as missing before the subclass picks the first
// document. A cloud that cannot answer leads to the same hook but records nothing, since absence
// was not established.
template <typename Row>
QCoro::Task<typename OverlayController<Row>::Doc>
OverlayController<Row>::resolveInitialDocForPage(ProjectPage page, std::optional<Doc> local) {
  if (!m_inputs.uid)
    co_return Doc::empty();
  std::optional<Doc> remote;
  bool answered = true;
  try {
    remote = co_await m_tasks.guard(
        m_repository.fetchOverlay(page.uid, *m_inputs.projectId, *m_inputs.uid));
  } catch (const CloudException &error) {
    // The cloud cannot answer (offline, or a page it does not hold yet): the page opens with its
    // local rows, its edits are stored and queued, and the live copy follows when it comes.
    Logger::log("GENERAL", "[Calculator] page " + page.uid +
                               " opens from this device: " + QString::fromUtf8(error.what()));
    // A coroutine cannot co_await inside a catch handler, so the failure is only noted here and
    // handled after it.
    answered = false;
  }
  if (!answered)
    co_return co_await resolveWithoutRemote(page, std::move(local));
  if (remote)
    co_return normalize(m_store.storeOverlay(*remote, page.uid), page);
  m_store.storeMissingOverlay(page.uid);
  co_return co_await resolveWithoutRemote(page, std::move(local));
}

// The callback holds its own copy of the page but a raw pointer to the controller, which is why
// the destructor drops the listeners.
template <typename Row> void OverlayController<Row>::subscribe(const ProjectPage &page) {
  auto listener = m_repository.watchOverlay(
      page.uid, *m_inputs.projectId, *m_inputs.uid,
      [this, page](std::optional<Doc> doc) { onRemoteDoc(page, doc); });
  const QString pageId = page.uid;
  QObject::connect(listener.get(), &DocumentListener::error, this,
                   [this, pageId](const QString &, const QString &message) {
                     onStreamError(pageId, message);
                   });
  m_subscriptions.push_back(std::move(listener));
}

template <typename Row>
void OverlayController<Row>::onRemoteDoc(const ProjectPage &page, const std::optional<Doc> &doc) {
  if (m_tasks.ended())
    return;
  m_erroredPages.erase(page.uid);
  const Doc *held = m_docsByPage.count(page.uid) ? &m_docsByPage.at(page.uid) : nullptr;
  if (doc) {
    // This device's unsent edits of the page stay shown over the cloud's copy.
    const Doc normalized = normalize(m_store.storeOverlay(*doc, page.uid), page);
    if (m_inputs.grouped) {
      m_docsByPage[page.uid] = normalized;
      emitGroupedState();
    } else {
      setSinglePageDoc(normalized);
    }
    return;
  }
  m_store.storeMissingOverlay(page.uid);
  if (!m_inputs.grouped) {
    const Doc *shown = m_state.value();
    if (!shown || shown->entries.empty())
      setSinglePageDoc(Doc::empty());
    return;
  }
  // A missing cloud document does not wipe rows already held: the page is reset to empty only when
  // it has neither entries nor a row order.
  if (!held || (held->entries.empty() && held->rowOrder.empty()))
    m_docsByPage[page.uid] = Doc::empty();
  emitGroupedState();
}

template <typename Row>
void OverlayController<Row>::onStreamError(const QString &pageId, const QString &message) {
  if (m_tasks.ended())
    return;
  if (m_inputs.grouped)
    m_erroredPages.insert(pageId);
  // One page's stream error replaces the whole state, even when grouped. The documents stay in
  // m_docsByPage, so the next cloud answer for a page publishes the merge again.
  setState(AsyncValue<Doc>::error(message));
}

template <typename Row> void OverlayController<Row>::setSinglePageDoc(const Doc &doc) {
  if (m_inputs.activePage)
    m_docsByPage[m_inputs.activePage->uid] = doc;
  // Rebuilt from the new document before publishing, so a listener that looks up a row during
  // stateChanged finds its current owner.
  m_rowOwners = buildRowOwners();
  setState(AsyncValue<Doc>::data(doc));
}

template <typename Row> void OverlayController<Row>::emitGroupedState() {
  if (m_pagesById.size() != m_pagesInPlay.size()) {
    m_pagesById.clear();
    for (const ProjectPage &page : m_pagesInPlay)
      m_pagesById[page.uid] = &page;
  }
  m_rowOwners = buildRowOwners();
  setState(AsyncValue<Doc>::data(mergedDoc()));
}

// Summing the versions makes an edit of one page visible in the merged version: with pages at 3
// and 5, editing the first takes their sum from 8 to 9. The reserved size is an upper bound,
// because keepsRow may drop rows. When no document has an edit time after the epoch, the current
// time is used.
template <typename Row>
typename OverlayController<Row>::Doc OverlayController<Row>::mergedDoc() const {
  const std::vector<ProjectPage> &pages = pagesInPlay();
  Doc merged = Doc::empty();
  size_t entries = 0;
  for (const auto &[pageId, doc] : m_docsByPage)
    entries += doc.entries.size();
  merged.entries.reserve(entries);
  DateTime latest; // the epoch
  for (const ProjectPage &page : pages) {
    const auto it = m_docsByPage.find(page.uid);
    if (it == m_docsByPage.end())
      continue;
    const std::vector<QString> measurementIds = calculatorMeasurementIds(page.measurements);
    const QSet<QString> ids(measurementIds.begin(), measurementIds.end());
    for (const auto &[id, row] : it->second.entries) {
      if (keepsRow(ids, id, row))
        merged.entries.set(id, row);
    }
    merged.version += it->second.version;
    if (latest < it->second.lastEdited)
      latest = it->second.lastEdited;
  }
  merged.rowOrder = mergedRowOrder(pages);
  merged.lastEdited = latest == DateTime() ? m_clock.now() : latest;
  return merged;
}

template <typename Row> void OverlayController<Row>::setState(AsyncValue<Doc> state) {
  m_state = std::move(state);
  emit stateChanged();
}

template <typename Row> void OverlayController<Row>::openGate(const QString &pageId) {
  PageGate &gate = m_gates[pageId];
  gate.load = PageLoad::pending;
  gate.done = std::make_unique<QPromise<void>>();
  gate.done->start();
}

template <typename Row>
void OverlayController<Row>::settleGate(const QString &pageId, PageLoad load) {
  const auto it = m_gates.find(pageId);
  if (it == m_gates.end() || it->second.load != PageLoad::pending)
    return;
  // The outcome is written before the promise finishes, because waiters read it on waking. A
  // settled gate is left alone, so failLoad can run over every gate without undoing loaded pages.
  it->second.load = load;
  it->second.done->finish();
}

template <typename Row> void OverlayController<Row>::failLoad(const std::exception &error) {
  for (auto &[pageId, gate] : m_gates)
    settleGate(pageId, PageLoad::failed);
  setState(AsyncValue<Doc>::error(QString::fromUtf8(error.what())));
}

template <typename Row> QCoro::Task<bool> OverlayController<Row>::awaitPageLoaded(QString pageId) {
  const auto it = m_gates.find(pageId);
  if (it == m_gates.end())
    co_return true;
  if (it->second.load == PageLoad::pending)
    co_await m_tasks.guard(
        [](QFuture<void> done) -> QCoro::Task<void> { co_await done; }(it->second.done->future()));
  // Looked up again after the wait, since the outcome was still pending when the first lookup was
  // made.
  co_return m_gates.at(pageId).load == PageLoad::loaded;
}

// The owner map is asked first. A row it does not know is matched by uid against the calculator
// measurements of the pages in play, then of the open page. An owner that is neither a known page
// nor the open one gives none.
template <typename Row>
std::optional<ProjectPage> OverlayController<Row>::pageForRow(const QString &rowId) const {
  const auto &open = m_inputs.activePage;
  auto hasMeasurement = [&](const ProjectPage &page) {
    for (const CanvasMeasurement &measurement : page.measurements) {
      if (measurement.uid == rowId && isCalculatorMeasurement(measurement))
        return true;
    }
    return false;
  };
  std::optional<QString> owner;
  if (const auto it = m_rowOwners.find(rowId); it != m_rowOwners.end())
    owner = it->second;
  if (!owner) {
    for (const ProjectPage &page : pagesInPlay()) {
      if (m_pagesById.count(page.uid) && hasMeasurement(page)) {
        owner = page.uid;
        break;
      }
    }
  }
  if (!owner && open && hasMeasurement(*open))
    owner = open->uid;
  if (!owner)
    return std::nullopt;
  if (const auto it = m_pagesById.find(*owner); it != m_pagesById.end())
    return *it->second;
  if (open && open->uid == *owner)
    return open;
  return std::nullopt;
}

template <typename Row>
QCoro::Task<std::optional<ProjectPage>> OverlayController<Row>::pageForEdit(QString rowId) {
  const std::optional<ProjectPage> page = pageForRow(rowId);
  if (!page)
    co_return std::nullopt;
  // Replaced while the edit waited: it is not applied here, and its caller is told (OwnerGone).
  const bool loaded = co_await awaitPageLoaded(page->uid);
  if (!loaded) {
    refuseUnloadedPage(*page);
    co_return std::nullopt;
  }
  co_return page;
}

template <typename Row>
typename OverlayController<Row>::Doc
OverlayController<Row>::docForPage(const QString &pageId) const {
  const auto it = m_docsByPage.find(pageId);
  return it == m_docsByPage.end() ? Doc::empty() : it->second;
}

// The document is read after the wait, so the edit builds on the latest one. Nothing suspends
// between that read and persistPageDoc storing the result, so two edits that waited on the same
// gate apply in turn and neither overwrites the other.
template <typename Row>
QCoro::Task<void> OverlayController<Row>::editPageOfRow(QString rowId, PageEdit edit) {
  if (!m_inputs.uid)
    co_return;
  const std::optional<ProjectPage> page = co_await pageForEdit(rowId);
  if (!page)
    co_return;
  std::optional<Doc> next = edit(*page, docForPage(page->uid));
  if (next)
    co_await persistPageDoc(*page, bumped(std::move(*next)));
}

template <typename Row>
typename OverlayController<Row>::Doc OverlayController<Row>::bumped(Doc doc) const {
  doc.version += 1;
  doc.lastEdited = m_clock.now();
  return doc;
}

template <typename Row>
QCoro::Task<void> OverlayController<Row>::persistPageDoc(ProjectPage page, Doc doc) {
  if (!m_inputs.uid)
    co_return;
  if (m_inputs.grouped) {
    m_docsByPage[page.uid] = doc;
    emitGroupedState();
  } else {
    setSinglePageDoc(doc);
  }
  // The page's full entries and row order are handed over, not just the changed row.
  m_store.saveEntries(doc.entries, page.uid, page.projectUID, doc.rowOrder);
}

// The member bodies live in this source file, so another row type needs its own instantiation here
// and a matching extern declaration in the header.
template class OverlayController<CalculatorRow>;
template class OverlayController<VolumeCalculatorRow>;

} // namespace tavrin
