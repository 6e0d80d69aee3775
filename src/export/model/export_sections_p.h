// The page sections of the calculator exports, shared by the pricing and volume tables. Private
// to export/model.
#pragma once

#include "domain/project_page.h"

#include <QHash>
#include <QString>

#include <set>
#include <vector>

namespace tavrin::detail {

template <typename Item> struct ExportSection {
  QString name;
  std::vector<const Item *> items;
};

// Not grouped: one unnamed section of every item. Grouped: the items by page, keeping their
// order; the listed pages that have items first, in list order, then the other pages in the
// order their items were first met, each named after its first item's page name. `Item` has
// `pageUid` and `pageName`; the sections point into `items`.
template <typename Item>
std::vector<ExportSection<Item>> groupedExportSections(const std::vector<Item> &items,
                                                       const std::vector<ProjectPage> &pages,
                                                       bool grouped) {
  if (!grouped) {
    ExportSection<Item> all;
    for (const Item &item : items)
      all.items.push_back(&item);
    return {all};
  }
  std::vector<QString> pageOrder; // page ids in the order their items were first met
  QHash<QString, std::vector<const Item *>> byPage;
  for (const Item &item : items) {
    auto it = byPage.find(item.pageUid);
    if (it == byPage.end()) {
      pageOrder.push_back(item.pageUid);
      it = byPage.insert(item.pageUid, {});
    }
    it->push_back(&item);
  }
  std::vector<ExportSection<Item>> sections;
  std::set<QString> listed;
  for (const ProjectPage &page : pages) {
    listed.insert(page.uid);
    const auto it = byPage.constFind(page.uid);
    if (it != byPage.cend() && !it->empty())
      sections.push_back({page.name, *it});
  }
  for (const QString &pageId : pageOrder) {
    if (!listed.contains(pageId))
      sections.push_back({byPage[pageId].front()->pageName, byPage[pageId]});
  }
  return sections;
}

} // namespace tavrin::detail
