/*
 * Lays the calculator's items out as a flat table and answers for each cell on demand. setInputs
 * builds the new layout in a scratch model, compares its row keys with the current ones and turns
 * the difference into row removals and insertions. Rows hold indexes into m_inputs.items and
 * m_sections, so rows, inputs, sections and children must be replaced together. data then picks by
 * role among the helpers for text, opacity, tooltip and caption, which share the same tests for
 * readiness, pricing by parts and room subtotals.
 */
#include "calculator/model/calculator_table_model.h"

#include "calculator/model/calculator_table_rules.h"
#include "domain/perimeter_pricing_doc.h"
#include "geometry/calculator_rows.h"
#include "geometry/calculator_totals.h"
#include "geometry/measurement_utils.h"

#include <algorithm>
#include <map>

namespace tavrin {
namespace {

QString money(double value) { return twoDecimals(value); }

const char *const kRoomSubtotalTip =
    "Everything priced under this measurement. Already counted once in the total.";
const char *const kReferenceTip = "For reference — already in the quantity above";

} // namespace

QString calculatorNotReadyMessage(const CalculatorItem &row) {
  if (row.isWallPreview())
    return "Save the wall height to price this wall";
  if (row.derived && row.derived->kind == DerivedKind::wall)
    return "Wall pricing is loading";
  if (row.derived && row.derived->kind == DerivedKind::component)
    return "Part pricing is loading";
  return "Perimeter pricing is loading";
}

QString roomSubtotalCaption(bool incomplete, bool area) {
  if (incomplete)
    return area ? "Incomplete room subtotal" : "Incomplete subtotal";
  return area ? "Room subtotal" : "Subtotal";
}

bool calculatorTableIsGrouped(const std::optional<CalculatorDoc> &doc) {
  if (!doc)
    return false;
  for (const QString &id : doc->rowOrder)
    if (isGroupedCalculatorPageMarker(id))
      return true;
  return false;
}

// Ungrouped, the result is one section holding the index of each item in order, even when there
// are no items or pages. Grouped, sections follow the order of `pages`, and rows whose page is not
// among them come after, by the first appearance of their page.
std::vector<CalculatorTableSection>
calculatorTableSections(const std::vector<CalculatorItem> &items,
                        const std::vector<ProjectPage> &pages, bool grouped) {
  if (!grouped) {
    CalculatorTableSection section{pages.empty() ? ProjectPage{} : pages.front(), {}, false};
    for (int i = 0; i < int(items.size()); ++i)
      section.items.push_back(i);
    return {std::move(section)};
  }
  std::vector<QString> pageOrder;
  std::map<QString, std::vector<int>> byPage;
  for (int i = 0; i < int(items.size()); ++i) {
    auto &group = byPage[items[size_t(i)].pageUid];
    if (group.empty())
      pageOrder.push_back(items[size_t(i)].pageUid);
    group.push_back(i);
  }
  std::vector<CalculatorTableSection> sections;
  std::set<QString> listed;
  for (const ProjectPage &page : pages) {
    listed.insert(page.uid);
    const auto it = byPage.find(page.uid);
    std::vector<int> rows = it == byPage.end() ? std::vector<int>{} : it->second;
    // A page that reports measurements, has none loaded and gave no rows still gets a section, so
    // the gap can be explained. With a count of 12 and an empty list it is unavailable; with a
    // count of 0 it is left out.
    const bool unavailable =
        rows.empty() && page.measurementsCount > 0 && page.measurements.empty();
    if (rows.empty() && !unavailable)
      continue;
    sections.push_back({page, std::move(rows), unavailable});
  }
  for (const QString &pageId : pageOrder) {
    if (listed.count(pageId))
      continue;
    const std::vector<int> &rows = byPage[pageId];
    // Rows of an unlisted page would otherwise vanish from the table. The page made here takes its
    // name from the group's first row, which exists because a group is created together with its
    // first index.
    ProjectPage placeholder;
    placeholder.uid = pageId;
    placeholder.name = items[size_t(rows.front())].pageName;
    placeholder.measurementsCount = int64_t(rows.size());
    sections.push_back({std::move(placeholder), rows, false});
  }
  return sections;
}

CalculatorTableModel::CalculatorTableModel(QObject *parent) : QAbstractTableModel(parent) {}

namespace {

// Which rows of `before` and `after` stay: the longest run of rows, in order, found in both.
// Everything else is removed or inserted, so rows that stay keep their editors and cell widgets.
std::pair<std::vector<bool>, std::vector<bool>>
keptRows(const std::vector<std::tuple<int, QString, QString>> &before,
         const std::vector<std::tuple<int, QString, QString>> &after) {
  // A key that occurs twice in `after` keeps its first place here. Doubles in `before` then share
  // one place, and since the run must strictly increase, at most one of them is kept.
  std::map<std::tuple<int, QString, QString>, int> placeAfter;
  for (int j = 0; j < int(after.size()); ++j)
    placeAfter.emplace(after[size_t(j)], j);
  // Longest increasing run of places (patience sorting), remembering each step's predecessor.
  std::vector<std::pair<int, int>> matched; // (row before, row after)
  for (int i = 0; i < int(before.size()); ++i)
    if (const auto it = placeAfter.find(before[size_t(i)]); it != placeAfter.end())
      matched.emplace_back(i, it->second);
  // tails[k] is the match with the lowest place that ends an increasing run of k + 1 matches.
  // Going from A B C D to B D A C, the places are 2, 0, 3, 1: B replaces A in tails[0], C opens
  // tails[1] and D replaces it. Walking back from D gives B, so B and D stay while A and C are
  // removed and inserted anew.
  std::vector<int> tails; // indexes into matched
  std::vector<int> previous(matched.size(), -1);
  for (int m = 0; m < int(matched.size()); ++m) {
    const auto at =
        std::lower_bound(tails.begin(), tails.end(), matched[size_t(m)].second,
                         [&](int t, int place) { return matched[size_t(t)].second < place; });
    if (at != tails.begin())
      previous[size_t(m)] = *std::prev(at);
    if (at == tails.end())
      tails.push_back(m);
    else
      *at = m;
  }
  std::vector<bool> keepBefore(before.size()), keepAfter(after.size());
  // The last tail ends a longest run; -1 marks a match with no predecessor and stops the walk,
  // also when nothing matched.
  for (int m = tails.empty() ? -1 : tails.back(); m >= 0; m = previous[size_t(m)]) {
    keepBefore[size_t(matched[size_t(m)].first)] = true;
    keepAfter[size_t(matched[size_t(m)].second)] = true;
  }
  return {std::move(keepBefore), std::move(keepAfter)};
}

} // namespace

bool CalculatorTableModel::setInputs(CalculatorTableInputs inputs) {
  CalculatorTableModel next;
  next.m_inputs = std::move(inputs);
  next.layOut();
  const auto before = shape();
  const auto after = next.shape();
  const bool reshaped = after != before;
  const auto [keepBefore, keepAfter] = keptRows(before, after);
  // Rows that go, bottom up, while the rows left still read the old inputs.
  for (int i = int(before.size()) - 1; i >= 0;) {
    if (keepBefore[size_t(i)]) {
      --i;
      continue;
    }
    const int last = i;
    while (i >= 0 && !keepBefore[size_t(i)])
      --i;
    // Going from the bottom keeps the indexes still to be visited valid, and neighbours leave
    // under one signal: when rows 2 to 4 go, i stops at 1 and the range is 2 to 4.
    beginRemoveRows({}, i + 1, last);
    m_rows.erase(m_rows.begin() + i + 1, m_rows.begin() + last + 1);
    endRemoveRows();
  }
  // The rows that stay now read the new inputs; then the new rows come, top down.
  std::vector<CalculatorTableRow> rows = std::move(next.m_rows);
  // No signal is sent between here and the last swap, as the rows and the inputs they index do not
  // match in that span. A kept row is taken from the new layout because its item index, section or
  // place may differ from before.
  m_rows.clear();
  for (size_t j = 0; j < rows.size(); ++j)
    if (keepAfter[j])
      m_rows.push_back(rows[j]);
  std::swap(m_inputs, next.m_inputs);
  std::swap(m_grouped, next.m_grouped);
  std::swap(m_sections, next.m_sections);
  std::swap(m_children, next.m_children);
  for (int j = 0; j < int(rows.size());) {
    if (keepAfter[size_t(j)]) {
      ++j;
      continue;
    }
    const int first = j;
    while (j < int(rows.size()) && !keepAfter[size_t(j)])
      ++j;
    // Going top down, the rows above `first` are already those of the final layout, so a row's new
    // index is also where it is inserted.
    beginInsertRows({}, first, j - 1);
    m_rows.insert(m_rows.begin() + first, rows.begin() + first, rows.begin() + j);
    endInsertRows();
  }
  // Kept rows raised no signal of their own although their values may have changed, so the whole
  // table is marked as changed.
  if (!m_rows.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  return reshaped;
}

// A row that turns from item to component gets a new key and is thus replaced, not updated. Rows
// without an item use their section's page uid; an attached row carries its parent's id, so one
// attached id under two parents gives two keys.
std::vector<std::tuple<int, QString, QString>> CalculatorTableModel::shape() const {
  std::vector<std::tuple<int, QString, QString>> keys;
  for (int i = 0; i < int(m_rows.size()); ++i) {
    const CalculatorTableRow &row = m_rows[size_t(i)];
    const CalculatorItem *item = itemAt(i);
    // Page headers and their notes by page.
    const QString id = item ? item->id : m_sections[size_t(row.section)].page.uid;
    keys.emplace_back(int(row.kind), id, row.attachedId);
  }
  return keys;
}

// Children are gathered before any row is made, since addItemRows looks them up. The key includes
// the page, so equal ids on two pages do not mix.
void CalculatorTableModel::layOut() {
  m_grouped = !m_inputs.singlePage && calculatorTableIsGrouped(m_inputs.doc);
  m_sections = calculatorTableSections(m_inputs.items, m_inputs.pages, m_grouped);
  m_rows.clear();
  m_children.clear();
  for (int i = 0; i < int(m_inputs.items.size()); ++i) {
    const CalculatorItem &item = m_inputs.items[size_t(i)];
    if (const auto parent = item.parentAreaId())
      m_children[{*parent, item.pageUid}].push_back(i);
  }
  for (int s = 0; s < int(m_sections.size()); ++s) {
    const CalculatorTableSection &section = m_sections[size_t(s)];
    if (m_grouped)
      m_rows.push_back({CalculatorTableRow::Kind::pageHeader, s});
    if (section.unavailable) {
      m_rows.push_back({CalculatorTableRow::Kind::unavailable, s});
      continue;
    }
    // Derived items are skipped here and come in through their parent, so place and siblings count
    // top-level rows: two measurements with three walls each get places 0 and 1 of 2.
    int topLevel = 0;
    for (int index : section.items)
      topLevel += m_inputs.items[size_t(index)].derived ? 0 : 1;
    int place = 0;
    for (int index : section.items)
      if (!m_inputs.items[size_t(index)].derived)
        addItemRows(s, index, 0, place++, topLevel);
  }
}

// One item becomes a block: its own row, its children with their attached rows, then its own
// attached rows. A derived item looks up no children, so the recursion ends one level down.
void CalculatorTableModel::addItemRows(int section, int itemIndex, int depth, int place,
                                       int siblings) {
  const CalculatorItem &item = m_inputs.items[size_t(itemIndex)];
  m_rows.push_back({item.isReferenceOnly() ? CalculatorTableRow::Kind::component
                                           : CalculatorTableRow::Kind::item,
                    section,
                    itemIndex,
                    {},
                    depth,
                    place,
                    siblings});
  if (!item.derived) {
    const auto it = m_children.find({item.id, item.pageUid});
    const bool collapsed = m_inputs.collapsed.count(item.id) > 0;
    if (it != m_children.end())
      for (int child : it->second) {
        const CalculatorItem &row = m_inputs.items[size_t(child)];
        // Collapsing hides the children with a part id and leaves the others. `derived` is read
        // unchecked here, so an item with a parent area must be a derived one.
        if (!(collapsed && row.derived->partId))
          addItemRows(section, child, row.depth(), -1, 0);
      }
  }
  addAttachedRows(section, itemIndex, depth);
}

void CalculatorTableModel::addAttachedRows(int section, int itemIndex, int depth) {
  const std::vector<QString> ids = attachedIds(m_inputs.items[size_t(itemIndex)].id);
  for (int i = 0; i < int(ids.size()); ++i)
    m_rows.push_back({CalculatorTableRow::Kind::attached, section, itemIndex, ids[size_t(i)], depth,
                      i, int(ids.size())});
}

const CalculatorRow *CalculatorTableModel::entryOf(const QString &rowId) const {
  return m_inputs.doc ? m_inputs.doc->entries.find(rowId) : nullptr;
}

std::vector<QString> CalculatorTableModel::attachedIds(const QString &rowId) const {
  const CalculatorRow *entry = entryOf(rowId);
  return entry ? resolveAttachedOrder(*entry) : std::vector<QString>{};
}

const CalculatorItem *CalculatorTableModel::itemAt(int row) const {
  if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].item < 0)
    return nullptr;
  return &m_inputs.items[size_t(m_rows[size_t(row)].item)];
}

// An attached row would match by its parent's id, hence the test on kind.
int CalculatorTableModel::rowOf(const QString &rowId) const {
  for (int i = 0; i < int(m_rows.size()); ++i)
    if (m_rows[size_t(i)].kind != CalculatorTableRow::Kind::attached && itemAt(i) &&
        itemAt(i)->id == rowId)
      return i;
  return -1;
}

std::vector<CalculatorItem> CalculatorTableModel::sectionItems(int section) const {
  std::vector<CalculatorItem> items;
  if (section >= 0 && section < int(m_sections.size()))
    for (int index : m_sections[size_t(section)].items)
      items.push_back(m_inputs.items[size_t(index)]);
  return items;
}

bool CalculatorTableModel::ready(const CalculatorItem &row) const {
  return !m_inputs.targetReady || m_inputs.targetReady(row.id);
}

// A subtotal is shown for a row priced by parts, or for a measurement with at least one child that
// is not reference-only. A measurement whose children are all for reference keeps its plain line
// price.
bool CalculatorTableModel::showsRoomSubtotal(const CalculatorItem &row) const {
  if (row.isPricedByParts)
    return true;
  if (row.derived)
    return false;
  const auto it = m_children.find({row.id, row.pageUid});
  if (it == m_children.end())
    return false;
  for (int child : it->second)
    if (!m_inputs.items[size_t(child)].isReferenceOnly())
      return true;
  return false;
}

// CaptionRole asks this before subtotalCaption, so the caption's totals are computed just for rows
// that show one.
bool CalculatorTableModel::hasRoomSubtotal(int row) const {
  const CalculatorItem *item = itemAt(row);
  return item && m_rows[size_t(row)].kind == CalculatorTableRow::Kind::item && !item->isManual &&
         item->unavailableMessage().isEmpty() && showsRoomSubtotal(*item);
}

// An item without a measurement counts as an area here, so the word "room" is dropped for linear
// measurements alone. perimeterIncomplete is one flag for the whole table: it marks a caption
// incomplete even when the row's own totals are whole.
QString CalculatorTableModel::subtotalCaption(const CalculatorItem &row) const {
  const CalculatorDoc *doc = m_inputs.doc ? &*m_inputs.doc : nullptr;
  const CalculatorTotals totals = calculateRoomTotals(row, m_inputs.items, doc);
  const bool area = !row.measurement ||
                    row.measurement->measurementType != CanvasMeasurmentType::linearMeasurement;
  return roomSubtotalCaption(totals.incomplete || m_inputs.perimeterIncomplete, area);
}

QString CalculatorTableModel::itemText(const CalculatorItem &row, int column) const {
  switch (column) {
  case item:
    return row.name;
  case qty:
    return row.isManual ? money(row.qty) : formatQtyValue(row);
  case units:
    return formatUnitLabel(row);
  case cost:
  case markup:
    if (row.isReferenceOnly() || row.isWallPreview() || row.isPricedByParts)
      return kDash;
    return money(column == cost ? row.cost : row.markup);
  case total:
    // Manual rows are settled first: a hidden one shows 0 as its total but keeps its cost, markup
    // and quantity in view.
    if (row.isManual)
      return money(row.isHidden ? 0 : calculatorLinePrice(row.cost, row.markup, row.qty));
    if (row.isReferenceOnly() || !row.unavailableMessage().isEmpty() || row.isWallPreview())
      return kDash;
    if (!showsRoomSubtotal(row))
      return money(calculatorLinePrice(row.cost, row.markup, row.qty));
    return money(calculateRoomTotals(row, m_inputs.items, m_inputs.doc ? &*m_inputs.doc : nullptr)
                     .grandTotal);
  default:
    return {};
  }
}

// An attached item has no quantity of its own: its price uses the parent's, so its quantity and
// units cells stay blank. For cost 10, markup aside, the parent's quantity alone decides how the
// total grows.
QString CalculatorTableModel::attachedText(const CalculatorTableRow &row, int column) const {
  const CalculatorItem &parent = m_inputs.items[size_t(row.item)];
  const CalculatorRow *entry = entryOf(parent.id);
  const AttachedBuildItem *attached = entry ? entry->attachedItems.find(row.attachedId) : nullptr;
  if (!attached)
    return {};
  switch (column) {
  case item:
    return attached->name;
  case cost:
    return money(attached->cost);
  case markup:
    return money(attached->markup);
  case total:
    if (!attached->enabled)
      return money(0);
    if (!parent.unavailableMessage().isEmpty())
      return kDash;
    return money(calculatorLinePrice(attached->cost, attached->markup, parent.qty));
  default:
    return {};
  }
}

// Page headers, notes, components and attached rows are not editable through the model. A manual
// row opens its columns up to the total; a measured one opens cost and markup, unless it is a wall
// preview.
bool CalculatorTableModel::editable(const CalculatorTableRow &row, int column) const {
  if (row.kind != CalculatorTableRow::Kind::item)
    return false;
  const CalculatorItem &item = m_inputs.items[size_t(row.item)];
  if (item.isPricedByParts || !ready(item))
    return false;
  if (item.isManual)
    return column != total;
  return (column == cost || column == markup) && !item.isWallPreview();
}

double CalculatorTableModel::opacity(const CalculatorTableRow &row) const {
  if (row.item < 0)
    return 1;
  const CalculatorItem &item = m_inputs.items[size_t(row.item)];
  if (row.kind == CalculatorTableRow::Kind::attached) {
    const CalculatorRow *entry = entryOf(item.id);
    const AttachedBuildItem *attached = entry ? entry->attachedItems.find(row.attachedId) : nullptr;
    return attached && !attached->enabled ? 0.45 : 1;
  }
  // Hidden is tested before readiness, so a hidden row stays at 0.45 even while it is not ready.
  // HiddenRole looks for values under 0.5 and relies on this, and on 0.55 staying above that
  // limit.
  if (item.isManual && item.isHidden)
    return 0.45;
  if (row.kind == CalculatorTableRow::Kind::item && !item.isPricedByParts && !ready(item))
    return 0.55;
  return 1;
}

QString CalculatorTableModel::tooltip(const CalculatorTableRow &row, int column) const {
  if (row.item < 0 || row.kind == CalculatorTableRow::Kind::attached)
    return {};
  const CalculatorItem &item = m_inputs.items[size_t(row.item)];
  if (row.kind == CalculatorTableRow::Kind::component)
    return item.name + ". " + kReferenceTip;
  if (!item.isPricedByParts && !ready(item))
    return calculatorNotReadyMessage(item);
  if (column == total && !item.isManual && item.unavailableMessage().isEmpty() &&
      showsRoomSubtotal(item))
    return kRoomSubtotalTip;
  return {};
}

int CalculatorTableModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int CalculatorTableModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(kColumnCount);
}

QVariant CalculatorTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  // The labels follow the order of Column, which indexes them; a column added to the enum needs
  // its label here.
  static const char *const labels[] = {"Item", "Qty", "Units", "Cost", "Markup", "Total Price"};
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return {};
  if (role == Qt::DisplayRole)
    return QString(labels[section]);
  if (role == Qt::TextAlignmentRole)
    return int(section == item ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  return {};
}

Qt::ItemFlags CalculatorTableModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled;
  if (editable(m_rows[size_t(index.row())], index.column()))
    flags |= Qt::ItemIsEditable | Qt::ItemIsSelectable;
  return flags;
}

QVariant CalculatorTableModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= int(m_rows.size()))
    return {};
  const CalculatorTableRow &row = m_rows[size_t(index.row())];
  const int column = index.column();
  // Null for page headers and notes. The roles below that dereference it test the row's kind or
  // the pointer first, or go through hasRoomSubtotal, which is false without an item.
  const CalculatorItem *item = row.item >= 0 ? &m_inputs.items[size_t(row.item)] : nullptr;
  using Kind = CalculatorTableRow::Kind;
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    if (row.kind == Kind::pageHeader)
      return column == 0 ? m_sections[size_t(row.section)].page.name : QString();
    if (row.kind == Kind::unavailable)
      return column == 0 ? QString(kUnavailableText) : QString();
    return row.kind == Kind::attached ? attachedText(row, column) : itemText(*item, column);
  case Qt::ToolTipRole:
    return tooltip(row, column);
  case Qt::AccessibleTextRole: {
    // Empty cells are named by their column.
    const QString text = data(index, Qt::DisplayRole).toString();
    return text.isEmpty() ? headerData(column, Qt::Horizontal).toString() : text;
  }
  case Qt::TextAlignmentRole:
    // The local `item` hides the column of that name, hence `this->`.
    return int(column == this->item ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  case OpacityRole:
    return opacity(row);
  case RowKindRole:
    return int(row.kind);
  case RowIdRole:
    return item ? item->id : QString();
  case AttachedIdRole:
    return row.attachedId;
  case DepthRole:
    return row.depth;
  case CaptionRole:
    return column == total && hasRoomSubtotal(index.row()) ? subtotalCaption(*item) : QString();
  case StruckRole:
    return row.kind == Kind::attached && opacity(row) < 1;
  case HiddenRole:
    return opacity(row) < 0.5;
  case AcceptsDropRole:
    return row.kind == Kind::item && !item->isPricedByParts && ready(*item);
  case IndicatorRole:
    if (!item || row.kind == Kind::attached)
      return QString();
    if (!item->derived)
      return item->measurement ? "measurement" : "";
    return item->derived->kind == DerivedKind::component ? "component" : "child";
  // Children without a part id do not count: a measurement that has no others gives 0, as
  // collapsing it would hide nothing.
  case BreakdownRole: {
    if (!item || item->derived || row.kind == Kind::attached)
      return 0;
    const auto it = m_children.find({item->id, item->pageUid});
    bool parts = false;
    if (it != m_children.end())
      for (int child : it->second)
        parts = parts || bool(m_inputs.items[size_t(child)].derived->partId);
    return parts ? (m_inputs.collapsed.count(item->id) ? 2 : 1) : 0;
  }
  case PricingModeRole: {
    if (!item || row.kind != Kind::item || item->derived || item->isManual || !item->measurement)
      return {};
    std::optional<Scale> scale;
    for (const ProjectPage &page : m_inputs.pages)
      if (page.uid == item->pageUid)
        scale = page.scale;
    if (!canPriceByPart(*item->measurement, scale))
      return {};
    return int(item->isPricedByParts ? PricingMode::parts : PricingMode::whole);
  }
  case WallHeightRole:
    return row.kind == Kind::item && item->showsWallHeight;
  case LastAttachedRole:
    // For attached rows, place and siblings count the parent's attached items: with three of them,
    // the last has place 2.
    return row.kind == Kind::attached && row.place == row.siblings - 1;
  default:
    return {};
  }
}

} // namespace tavrin
