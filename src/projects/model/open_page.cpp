/*
 * Keeps the open page in one holder and changes it by replacing the whole value. Edits and renames
 * run through `change`, which first checks that the given page is the open one, so a late result
 * for another page has no effect. withEdit and editBetween are a pair: the second guesses an edit
 * from two lists and proves the guess with the first.
 */
#include "projects/model/open_page.h"

#include "geometry/measurement_totals.h"

#include <algorithm>

namespace tavrin {

std::vector<CanvasMeasurement> withEdit(std::vector<CanvasMeasurement> measurements,
                                        const MeasurementEdit &edit) {
  const QString &uid = edit.measurement.uid;
  const auto held = std::find_if(measurements.begin(), measurements.end(),
                                 [&](const CanvasMeasurement &m) { return m.uid == uid; });
  switch (edit.kind) {
  case MeasurementEdit::Kind::add:
    // An add whose uid is already listed replaces that entry in place, so applying the same add
    // twice leaves one entry.
    if (held == measurements.end())
      measurements.push_back(edit.measurement);
    else
      *held = edit.measurement;
    break;
  case MeasurementEdit::Kind::update:
    // A uid no longer in the list makes an update, like a removal, do nothing; an update never
    // adds.
    if (held != measurements.end())
      *held = edit.measurement;
    break;
  case MeasurementEdit::Kind::remove:
    if (held != measurements.end())
      measurements.erase(held);
    break;
  case MeasurementEdit::Kind::reorder:
    putInOrder(measurements, edit.order);
    break;
  }
  return measurements;
}

std::optional<MeasurementEdit> editBetween(const std::vector<CanvasMeasurement> &before,
                                           const std::vector<CanvasMeasurement> &after) {
  // Besides saving work, this makes sure that lists of equal length differ somewhere, so the index
  // found below is valid.
  if (before == after)
    return std::nullopt;
  // The first place the lists part; the candidate is checked against `after` as a whole.
  const auto firstDifference = [&] {
    size_t i = 0;
    while (i < before.size() && i < after.size() && before[i] == after[i])
      ++i;
    return i;
  };
  std::optional<MeasurementEdit> edit;
  if (after.size() == before.size() + 1) {
    // Only a guess: from [a, b] to [a, x, b] it proposes adding b, which withEdit turns into [a,
    // b], and the check at the end rejects it.
    edit = MeasurementEdit{MeasurementEdit::Kind::add, after.back()};
  } else if (before.size() == after.size() + 1) {
    // From [a, b, c] to [a, c] the lists part at index 1, so b is removed. When only the last
    // entry went, the index is the length of `after`, still valid in `before`.
    edit = MeasurementEdit{MeasurementEdit::Kind::remove, {.uid = before[firstDifference()].uid}};
  } else if (before.size() == after.size()) {
    const size_t at = firstDifference();
    // The same uid at the first difference means changed content; different uids suggest a move,
    // described by the full order of uids.
    if (before[at].uid == after[at].uid) {
      edit = MeasurementEdit{MeasurementEdit::Kind::update, after[at]};
    } else {
      edit = MeasurementEdit{MeasurementEdit::Kind::reorder};
      for (const CanvasMeasurement &m : after)
        edit->order.push_back(m.uid);
    }
  }
  // Rejects guesses that explain only part of the change, such as an update when a second entry
  // changed too.
  if (edit && withEdit(before, *edit) == after)
    return edit;
  return std::nullopt;
}

bool OpenPage::isOpen(const QString &pageId) const {
  const std::optional<ProjectPage> &open = m_page.value();
  return open && open->uid == pageId;
}

void OpenPage::open(std::optional<ProjectPage> page) { m_page.set(std::move(page)); }

bool OpenPage::replace(const ProjectPage &page) {
  if (!isOpen(page.uid))
    return false;
  m_page.set(page);
  return true;
}

std::optional<ProjectPage> OpenPage::change(const QString &pageId,
                                            const ProjectPage::Changes &changes) {
  if (!isOpen(pageId))
    return std::nullopt;
  m_page.set(m_page.value()->copyWith(changes));
  return m_page.value();
}

std::optional<ProjectPage> OpenPage::apply(const QString &pageId, const MeasurementEdit &edit) {
  if (!isOpen(pageId))
    return std::nullopt;
  // Goes through replaceMeasurements so that the stored count follows the list.
  return replaceMeasurements(pageId, withEdit(m_page.value()->measurements, edit));
}

std::optional<ProjectPage>
OpenPage::replaceMeasurements(const QString &pageId, std::vector<CanvasMeasurement> measurements) {
  // Taken before the list is moved from; read afterwards it would no longer give the length.
  const auto count = int64_t(measurements.size());
  return change(pageId, {.measurements = std::move(measurements), .measurementsCount = count});
}

std::optional<ProjectPage> OpenPage::setScale(const QString &pageId,
                                              const std::optional<Scale> &scale,
                                              std::optional<double> sheetWidthPts,
                                              std::optional<double> sheetHeightPts) {
  // Checked here as well as in `change`, because the measurements are read from the open page
  // first.
  if (!isOpen(pageId))
    return std::nullopt;
  MeasurementTotalsRefresh refreshed =
      refreshMeasurementTotals(m_page.value()->measurements, scale);
  // An empty scale is accompanied by an explicit clear flag. Scale and recomputed totals go in as
  // one change, so watchers don't see one without the other.
  return change(pageId, {.scale = scale,
                         .clearCanvasScale = !scale,
                         .measurements = std::move(refreshed.measurements),
                         .pdfPageWidthPts = sheetWidthPts,
                         .pdfPageHeightPts = sheetHeightPts});
}

std::optional<ProjectPage> OpenPage::rename(const QString &pageId, const QString &name) {
  return change(pageId, {.name = name});
}

} // namespace tavrin
