// The desktop pricing calculator: a header band with the mode toggle, the table (or "No items
// yet") with resize handles over its column borders, and the totals pinned under it.
#pragma once

#include "calculator/model/calculator_table_rules.h"
#include "domain/calculator_doc.h"
#include "shared/ui/measurement_list_item.h"
#include "support/state_holder.h"

#include <QWidget>

#include <array>
#include <chrono>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace tavrin {

class CalculatorTable;
class CalculatorTableSource;
class SnackbarService;
class TotalsBarDetailed;

// The pricing / volume switch: two chips, the current one filled with the primary colour.
class CalculatorModeToggle : public QWidget {
  Q_OBJECT
public:
  static constexpr int kDesktopWidth = 260;

  // A chip's fill eases in and out over this long (ease-out).
  static constexpr std::chrono::milliseconds kChipAnimation{160};

  explicit CalculatorModeToggle(StateHolder<CalculatorMode> &mode, QWidget *parent = nullptr);

  // How far chip 0 ("Calculator") or 1 ("Volume") is filled with the selected colour, 0 to 1.
  double chipFill(int chip) const { return m_fill[size_t(chip)]; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void restyle();

  StateHolder<CalculatorMode> &m_mode;
  std::vector<class QPushButton *> m_chips;
  std::array<double, 2> m_fill{};
  std::array<QVariantAnimation *, 2> m_fade{};
};

// Resize handles 10 wide over each border between two columns; a drag reports the column left
// of the border and the horizontal movement.
class ColumnDragOverlay : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHandleWidth = 10;

  explicit ColumnDragOverlay(QWidget *parent = nullptr);
  void setColumnWidths(const CalculatorColumnWidths &widths);
  // The handle of the border right of `column`.
  QRect handleRect(int column) const;

signals:
  void dragged(int column, double delta);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void updateMask();

  CalculatorColumnWidths m_widths = kCalculatorStartWidths;
  int m_column = -1;
  double m_lastX = 0;
};

// Takes the keyboard focus away from a field when the background around it is pressed.
class DismissKeyboardOnBackgroundTap : public QWidget {
  Q_OBJECT
public:
  explicit DismissKeyboardOnBackgroundTap(QWidget *child, QWidget *parent = nullptr);
  // The press reached the background: the focused field, if still focused after this event,
  // loses its focus.
  void dismissIfBackgroundTap();

protected:
  void mousePressEvent(QMouseEvent *event) override;
};

class CalculatorScreenDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kEmptyText = "No items yet";

  // The source, mode and snackbar must outlive the screen. With `partRows` the table's part rows
  // can be renamed and removed.
  CalculatorScreenDesktop(CalculatorTableSource &source, StateHolder<CalculatorMode> &mode,
                          SnackbarService *snackbar, QWidget *parent = nullptr,
                          std::optional<MeasurementRowServices> partRows = std::nullopt);
  ~CalculatorScreenDesktop() override;

  CalculatorTable *table() const { return m_table; }
  TotalsBarDetailed *totalsBar() const { return m_totals; }
  ColumnDragOverlay *dragOverlay() const { return m_overlay; }
  const CalculatorColumnWidths &columnWidths() const { return m_widths; }
  bool showsEmptyState() const;
  // A drag of column `column` by `delta` under the screen's width rules.
  void dragColumnBy(int column, double delta);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void refresh();
  void placeBody();
  // What the columns may fill: the body less the frame and the vertical scroll bar.
  double columnsAvailable() const;
  // The window's shortest side is at least 600: columns fill the width instead of scrolling.
  bool wide() const;
  void setWidths(const CalculatorColumnWidths &widths);

  CalculatorTableSource &m_source;
  QWidget *m_header;
  QWidget *m_body;
  CalculatorTable *m_table;
  QWidget *m_empty;
  ColumnDragOverlay *m_overlay;
  TotalsBarDetailed *m_totals;
  CalculatorColumnWidths m_widths = kCalculatorStartWidths;
};

} // namespace tavrin
