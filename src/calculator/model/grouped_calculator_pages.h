// The project's pages as the calculators see them, and the fingerprints that tell when a change
// of the page list matters to them: only changes to the pages' calculator measurements (their
// geometry, labels, colours, versions) and to the page identities, not loading flags.
#pragma once

#include "domain/project_page.h"
#include "support/key_writer.h"
#include "support/state_holder.h"

#include <QString>

#include <vector>

namespace tavrin {

// Writes what the calculators read of a page: its identity fields, then for each calculator
// measurement its geometry key at the page's scale and its own fields.
void groupedCalculatorPageFingerprint(KeyWriter &key, const ProjectPage &page);
// A digest of the pages' fingerprints: equal pages give equal digests, and any change the
// calculators would show gives another.
QString groupedCalculatorPagesFingerprint(const std::vector<ProjectPage> &pages);

// The pages of one project, republished only when their fingerprint changes.
class GroupedCalculatorPages : public StateHolderSignals {
public:
  explicit GroupedCalculatorPages(QObject *parent = nullptr) : StateHolderSignals(parent) {}

  const std::vector<ProjectPage> &pages() const { return m_pages; }
  const QString &fingerprint() const { return m_fingerprint; }
  // Takes the project's current pages; emits `changed` when the fingerprint differs.
  void update(std::vector<ProjectPage> pages);

private:
  std::vector<ProjectPage> m_pages;
  QString m_fingerprint = groupedCalculatorPagesFingerprint({});
};

} // namespace tavrin
