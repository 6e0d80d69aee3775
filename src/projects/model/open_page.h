// The one owner of the open page (`activePageProvider`): opening and closing a page and every
// change of the page in memory go through it; everyone else reads and watches its holder. A
// change that leaves the page as it was notifies nobody.
#pragma once

#include "domain/project_page.h"
#include "domain/scale.h"
#include "projects/model/project_state.h"
#include "support/state_holder.h"
#include "sync/measurement_edit.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

class OpenPage {
public:
  using Holder = StateHolder<std::optional<ProjectPage>>;

  OpenPage() = default;
  OpenPage(const OpenPage &) = delete;
  OpenPage &operator=(const OpenPage &) = delete;

  // Read and watch here; only this owner sets it.
  const Holder &holder() const { return m_page; }
  const std::optional<ProjectPage> &page() const { return m_page.value(); }
  bool isOpen(const QString &pageId) const;

  // Shows `page` as the open page; none closes it.
  void open(std::optional<ProjectPage> page);
  void close() { open(std::nullopt); }
  // Puts `page` in place of the open page with its uid; another page leaves the open one alone.
  // True when it was the open page.
  bool replace(const ProjectPage &page);

  // Each applies to the open page when it is `pageId` and answers the page as it now is; none
  // when another page (or none) is open.
  std::optional<ProjectPage> apply(const QString &pageId, const MeasurementEdit &edit);
  std::optional<ProjectPage> replaceMeasurements(const QString &pageId,
                                                 std::vector<CanvasMeasurement> measurements);
  // Scale none clears it; a sheet size, when given, is stored with it. The measurements' totals
  // are recomputed for the new scale.
  std::optional<ProjectPage> setScale(const QString &pageId, const std::optional<Scale> &scale,
                                      std::optional<double> sheetWidthPts = std::nullopt,
                                      std::optional<double> sheetHeightPts = std::nullopt);
  std::optional<ProjectPage> rename(const QString &pageId, const QString &name);

private:
  std::optional<ProjectPage> change(const QString &pageId, const ProjectPage::Changes &changes);

  Holder m_page;
};

// The user's open project, its open page and that page's place in the project's list: the
// projects feature keeps them for the signed-in user and hands them to the canvas.
struct OpenProjectPage {
  ProjectActiveHolder project;
  OpenPage page;
  StateHolder<int> pageIndex{-1}; // -1: no page chosen
};

// `measurements` with `edit` applied.
std::vector<CanvasMeasurement> withEdit(std::vector<CanvasMeasurement> measurements,
                                        const MeasurementEdit &edit);

// The one edit that turns `before` into `after` (withEdit(before, edit) == after): an add at the
// end, an update, a removal or a reorder. None when the lists are equal or differ by more (an
// entry put back in the middle, two entries changed): those are written as a whole list.
std::optional<MeasurementEdit> editBetween(const std::vector<CanvasMeasurement> &before,
                                           const std::vector<CanvasMeasurement> &after);

} // namespace tavrin
