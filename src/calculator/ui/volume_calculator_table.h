// The volume calculator's table: a header row, then per page a name band and its rows (or a box
// saying the page's measurements are not loaded), each row with material, width and depth inputs
// and the computed volume; and the desktop totals row under it.
#pragma once

#include "calculator/model/volume_calculator_overlay_controller.h"
#include "calculator/ui/calculator_cells.h"
#include "geometry/volume_calculator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

// Where the table's edits go.
struct VolumeTableCommands {
  std::function<void(const QString &measurementId, VolumeCalculatorRow::Changes)> upsertRow;
  std::function<void(std::vector<QString> measurementIds)> reorderRows;
};

// A width or depth input: the number, a divider and the unit menu. Typing and commits go through
// volumeFieldEdit; a field with focus is never overwritten by the stored value.
class _DimensionCell : public QWidget {
  Q_OBJECT
public:
  // `name` is the field's, "Width" or "Depth".
  _DimensionCell(VolumeField field, const QString &name, QWidget *parent = nullptr);
  // The row's name: the field and its unit button are named with it ("Width of Slab A").
  void setRowName(const QString &row);
  // The stored value and the unit shown; `send` receives the changes of this field.
  void present(std::optional<double> value, VolumeInputUnit shownUnit, MeasurementSystem system,
               bool isLinear, std::function<void(VolumeCalculatorRow::Changes)> send);
  QLineEdit *edit() const { return m_edit; }
  QToolButton *unitButton() const { return m_unit; }
  // The units the unit menu offers: inches and feet, or centimetres and metres.
  static std::vector<VolumeInputUnit> unitsOf(MeasurementSystem system);
  // What picking `unit` in the menu does.
  void chooseUnit(VolumeInputUnit unit);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void sendText(VolumeFieldEvent event);
  void nameUnit();

  VolumeField m_field;
  QString m_name;
  QString m_row;
  VolumeInputUnit m_unitShown = VolumeInputUnit::inches;
  MeasurementSystem m_system = MeasurementSystem::imperial;
  bool m_isLinear = false;
  std::function<void(VolumeCalculatorRow::Changes)> m_send;
  QLineEdit *m_edit;
  QToolButton *m_unit;
};

// The material picker: "Concrete", "Asphalt" or a dimmed "Select" with a drop-down menu.
class _MaterialCell : public QWidget {
  Q_OBJECT
public:
  explicit _MaterialCell(QWidget *parent = nullptr);
  void present(std::optional<VolumeMaterialType> material,
               std::function<void(VolumeMaterialType)> choose);
  // The row's name: the button is named with it ("Material of Slab A: Concrete").
  void setRowName(const QString &row);
  QToolButton *button() const { return m_button; }

private:
  void restyle();
  void nameButton();

  QToolButton *m_button;
  QString m_row;
  std::optional<VolumeMaterialType> m_material;
  std::function<void(VolumeMaterialType)> m_choose;
};

// The volume in semibold over the weight.
class _ResultCell : public QWidget {
  Q_OBJECT
public:
  explicit _ResultCell(QWidget *parent = nullptr);
  void present(const VolumeCalculatorDisplayResult &display, bool muted);
  QString primaryText() const;

private:
  void restyle();

  bool m_muted = false;
  FittedLabel *m_primary;
  FittedLabel *m_secondary;
};

class HoverFade;

// One item's cells at the table's column widths, borders painted between them, and the move
// arrows drawn in the item cell while the pointer is over the row.
class VolumeTableRow : public QWidget {
  Q_OBJECT
public:
  // `moveBy` moves the row within its section; none when the section has one row.
  VolumeTableRow(const VolumeCalculatorItem &item, const std::vector<double> &widths,
                 bool showWidth, std::function<void(int step)> moveBy, bool first, bool last,
                 QWidget *parent = nullptr);
  // The cells the row was built with: a row of the same look is taken up for the item again.
  static QString lookOf(const VolumeCalculatorItem &item, bool showWidth, bool movable);
  QString look() const { return m_look; }
  // New column widths, a new place in its section and the item's texts (the look stays).
  void setWidths(const std::vector<double> &widths);
  void setPlace(std::function<void(int step)> moveBy, bool first, bool last);
  void setTexts(const VolumeCalculatorItem &item);
  // Shows the stored row; edits go to `upsert`.
  void refresh(const VolumeCalculatorItem &item, const VolumeCalculatorRow *stored,
               const std::function<void(VolumeCalculatorRow::Changes)> &upsert);

  _MaterialCell *material() const { return m_material; }
  _DimensionCell *width() const { return m_width; }
  _DimensionCell *depth() const { return m_depth; }
  _ResultCell *result() const { return m_result; }
  // Where an arrow is drawn; empty when the row has none.
  QRect arrowRect(bool up) const;
  bool arrowEnabled(bool up) const;
  // 0 hidden … 1 shown.
  double arrowOpacity() const;

protected:
  bool event(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void nameInputs(const QString &row);

  QString m_look;
  std::vector<double> m_widths;
  std::function<void(int step)> m_moveBy;
  bool m_first;
  bool m_last;
  HoverFade *m_fade = nullptr;
  FittedLabel *m_name = nullptr;
  FittedLabel *m_page = nullptr;
  FittedLabel *m_qty = nullptr;
  FittedLabel *m_unit = nullptr;
  _MaterialCell *m_material = nullptr;
  _DimensionCell *m_width = nullptr;
  _DimensionCell *m_depth = nullptr;
  _ResultCell *m_result;
};

class VolumeCalculatorTable : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kUnavailableText =
      "Measurements are not available for this page yet. Open the page to refresh its volume "
      "rows.";

  explicit VolumeCalculatorTable(VolumeTableCommands commands, QWidget *parent = nullptr);
  ~VolumeCalculatorTable() override;

  // Shows the items (`pages` empty: one section without a band). `entries` are the document's
  // rows, none without one. Rows whose ids and sections stay keep their widgets (and focus).
  void setData(std::vector<VolumeCalculatorItem> items, std::vector<ProjectPage> pages,
               const OrderedMap<VolumeCalculatorRow> *entries, std::optional<double> availableWidth,
               int bottomPadding);

  bool showsWidthColumn() const { return m_showWidth; }
  const std::vector<double> &columnWidths() const { return m_widths; }
  // The row widget of a measurement; null while its row is out of view.
  VolumeTableRow *rowFor(const QString &measurementId) const;

protected:
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // One horizontal strip of the table at a fixed height.
  struct Line {
    enum class Kind { header, band, unavailable, row } kind;
    int section = 0;
    int index = 0; // the row within its section
    int top = 0;
    int height = 0;
  };

  void rebuild();
  // Makes the widgets of the lines in view (and a screen around them) and drops the others,
  // keeping the one that holds the focus.
  void materialize();
  QWidget *makeLine(const Line &line);
  void refreshRow(VolumeTableRow *row, const VolumeCalculatorItem &item);
  void moveRow(const VolumeSection &section, int from, int to);

  VolumeTableCommands m_commands;
  std::vector<VolumeCalculatorItem> m_items;
  std::vector<ProjectPage> m_pages;
  OrderedMap<VolumeCalculatorRow> m_entries;
  std::vector<VolumeSection> m_sections;
  bool m_showWidth = false;
  std::vector<double> m_widths;
  int m_bottomPadding = 0;
  QString m_structureKey;
  std::vector<Line> m_lines;
  std::map<int, QPointer<QWidget>> m_shown; // by line
  std::map<QString, QPointer<VolumeTableRow>> m_rows;
  // During a rebuild, the rows shown before it, for the new lines to take up by id.
  std::map<QString, QPointer<VolumeTableRow>> m_reusable;
};

// One bordered row of the table's column widths: "Total", empty cells, and the volume in bold
// over the weight in the last column.
class VolumeTotalsBarDetailed : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kTotalVolume = "Total Volume";
  static constexpr const char *kTotalWeight = "Total Weight";

  explicit VolumeTotalsBarDetailed(QWidget *parent = nullptr);
  void setTotals(const VolumeCalculatorDisplayResult &totals, const std::vector<double> &widths);
  QString volumeText() const { return m_totals.volumeText; }
  // The volume as painted: whole, shrunk, or elided where even the smallest size does not fit.
  QString shownVolume() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QRect lastCellRect() const;

  VolumeCalculatorDisplayResult m_totals;
  std::vector<double> m_widths;
};

} // namespace tavrin
