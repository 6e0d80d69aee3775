// The pricing table as rows and cells: the sections (one, or one per page when the order holds
// page markers), each top-level row followed by its derived children and attached items, and
// for each cell its text, whether it is edited in place, how opaque it is and why it is greyed.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/project_page.h"
#include "geometry/calculator_item.h"

#include <QAbstractTableModel>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace tavrin {

struct CalculatorTableInputs {
  // The rows in display order, derived rows included.
  std::vector<CalculatorItem> items;
  std::vector<ProjectPage> pages;
  // The merged pricing overlay; none while it loads.
  std::optional<CalculatorDoc> doc;
  // Measurement ids whose parts are hidden.
  std::set<QString> collapsed;
  // Whether a row can take a price now; every row can when unset.
  std::function<bool(const QString &rowId)> targetReady;
  bool perimeterIncomplete = false;
  // Shown for one page without page sections, whatever page markers the overlay's order holds.
  bool singlePage = false;
};

// A page's rows (indexes into the inputs' items), or a page whose measurements are not loaded.
struct CalculatorTableSection {
  ProjectPage page;
  std::vector<int> items;
  bool unavailable = false;
};

// Grouped when the overlay's order holds a page marker; a document not loaded is single-page.
bool calculatorTableIsGrouped(const std::optional<CalculatorDoc> &doc);
std::vector<CalculatorTableSection>
calculatorTableSections(const std::vector<CalculatorItem> &items,
                        const std::vector<ProjectPage> &pages, bool grouped);

struct CalculatorTableRow {
  enum class Kind { pageHeader, unavailable, item, component, attached };
  Kind kind = Kind::item;
  int section = 0;
  // The row's item; an attached row's parent item.
  int item = -1;
  QString attachedId;
  int depth = 0;
  // Place among the section's top-level rows (item rows) or the parent's attached items.
  int place = -1;
  int siblings = 0;
};

class CalculatorTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { item, qty, units, cost, markup, total, kColumnCount };
  enum Role {
    OpacityRole = Qt::UserRole + 1, // double: 1, 0.55 not ready, 0.45 hidden or disabled
    RowKindRole,                    // CalculatorTableRow::Kind
    RowIdRole,                      // the row's id (attached rows: the parent's)
    AttachedIdRole,
    DepthRole,
    CaptionRole,     // a room subtotal's caption under the total
    StruckRole,      // a disabled attached item's name
    AcceptsDropRole, // a dropped build item attaches here
    IndicatorRole,   // "measurement", "component", "child" or ""
    BreakdownRole,   // 0 no parts, 1 shown, 2 collapsed
    PricingModeRole, // PricingMode when the measurement can be priced by part
    WallHeightRole,  // the row carries the wall-height input
    HiddenRole,      // a hidden manual row or a disabled attached item
    LastAttachedRole,
  };
  static constexpr const char *kUnavailableText =
      "Measurements are not available for this page yet. Open the page to refresh its "
      "calculator data.";
  static constexpr const char *kDash = "—";

  explicit CalculatorTableModel(QObject *parent = nullptr);

  // Rebuilds every row from new inputs: rows that come or go are inserted or removed, never a
  // reset, so the rows that stay keep their open editors and cell widgets; then every cell
  // changes. Gives whether rows came or went.
  bool setInputs(CalculatorTableInputs inputs);
  const CalculatorTableInputs &inputs() const { return m_inputs; }
  bool grouped() const { return m_grouped; }
  const std::vector<CalculatorTableSection> &sections() const { return m_sections; }
  const std::vector<CalculatorTableRow> &rows() const { return m_rows; }
  const CalculatorItem *itemAt(int row) const;
  // The row of an item row by its id, or -1.
  int rowOf(const QString &rowId) const;
  // The section's items, in order (the rows a top-level move is made among).
  std::vector<CalculatorItem> sectionItems(int section) const;
  // The parent's attached ids in their shown order.
  std::vector<QString> attachedIds(const QString &rowId) const;
  // The room subtotal of a row with children or priced by parts.
  bool showsRoomSubtotal(const CalculatorItem &row) const;
  // The row's total cell is a room subtotal (without computing it).
  bool hasRoomSubtotal(int row) const;

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
  // Each row's kind, id and attached id: what decides whether the rows changed.
  std::vector<std::tuple<int, QString, QString>> shape() const;
  void layOut();
  void addItemRows(int section, int itemIndex, int depth, int place, int siblings);
  void addAttachedRows(int section, int itemIndex, int depth);
  bool ready(const CalculatorItem &row) const;
  const CalculatorRow *entryOf(const QString &rowId) const;
  bool editable(const CalculatorTableRow &row, int column) const;
  QString itemText(const CalculatorItem &row, int column) const;
  QString attachedText(const CalculatorTableRow &row, int column) const;
  QString tooltip(const CalculatorTableRow &row, int column) const;
  double opacity(const CalculatorTableRow &row) const;
  QString subtotalCaption(const CalculatorItem &row) const;

  CalculatorTableInputs m_inputs;
  bool m_grouped = false;
  std::vector<CalculatorTableSection> m_sections;
  std::vector<CalculatorTableRow> m_rows;
  // Children by parent measurement id and page (indexes into the items, in order).
  std::map<std::pair<QString, QString>, std::vector<int>> m_children;
};

// "Not ready" tooltips: why a derived row cannot be priced yet.
QString calculatorNotReadyMessage(const CalculatorItem &row);
// The caption under a room subtotal.
QString roomSubtotalCaption(bool incomplete, bool area);

} // namespace tavrin
