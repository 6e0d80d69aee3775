// One measurement of the page's list: its row (type icon, title with inline rename, value, colour
// swatch, options menu, swipe-to-delete), the breakdown of its parts and its wall rows; with the
// menus and prompts these rows open.
#pragma once

#include "app/model/measurement_row_services.h"
#include "shared/ui/measurement_row_layout.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace tavrin {

class DerivedMeasurementRow;
class MeasurementRowContent;

// The open page's measurements as shown; none without an open page.
std::vector<CanvasMeasurement> openPageMeasurements(const MeasurementRowServices &services);

// What the part actions need of the page.
struct MeasurementPartPage {
  QString pageId;
  QString projectId;
  std::optional<Scale> scale;
  MeasurementSystem system = MeasurementSystem::imperial;

  static MeasurementPartPage of(const ProjectPage &page) {
    return {page.uid, page.projectUID, page.scale, page.measurementSystem};
  }
};

// A menu entry: a 24-px icon (an SVG tinted with the text colour, or a symbol), the label.
QAction *measurementMenuItem(QMenu *menu, const QString &label, const QString &svgPath,
                             const QString &symbol = {});

// A "more" button whose menu is built when first needed (long lists hold many).
class MoreMenuButton : public QToolButton {
  Q_OBJECT
public:
  MoreMenuButton(const QString &name, int iconSize, QColor tint, QWidget *parent = nullptr);
  QMenu *entries();

protected:
  // Fills the menu; an entry's work goes through onMenuChoice, as it may rebuild the row.
  virtual void fill(QMenu *menu) = 0;

private:
  QMenu *m_menu = nullptr;
};

// The row's "more" button and its menu of MeasurementAction entries.
class MeasurementOptionsMenuButton : public MoreMenuButton {
  Q_OBJECT
public:
  MeasurementOptionsMenuButton(CanvasMeasurmentType type, bool labelShown,
                               QWidget *parent = nullptr);

signals:
  void selected(tavrin::MeasurementAction action);

protected:
  void fill(QMenu *menu) override;

private:
  CanvasMeasurmentType m_type;
  bool m_labelShown;
};

// "Rename" and, for a part that can be removed, "Remove" for one part.
class MeasurementComponentMenu : public MoreMenuButton {
  Q_OBJECT
public:
  explicit MeasurementComponentMenu(const QString &partLabel, bool removable = true,
                                    QWidget *parent = nullptr);

signals:
  void renameRequested();
  void removeRequested();

protected:
  void fill(QMenu *menu) override;

private:
  bool m_removable;
};

// Opens the rename form for the part; shows the outcome's message.
QCoro::Task<void> promptRenameMeasurementPart(QWidget *context, MeasurementRowServices services,
                                              CanvasMeasurement measurement,
                                              MeasurementComponent component,
                                              MeasurementPartPage page);
// Asks, then removes the part; none when the user cancels.
QCoro::Task<std::optional<PartChangeOutcome>>
confirmRemoveMeasurementPart(QWidget *context, MeasurementRowServices services,
                             CanvasMeasurement measurement, MeasurementComponent component,
                             MeasurementPartPage page);

// The parts of a multi-part measurement under its row: collapsible, each part highlightable,
// renamable and removable, with a notice when they do not add up to the total.
class MeasurementBreakdownRows : public QWidget {
  Q_OBJECT
public:
  MeasurementBreakdownRows(MeasurementRowServices services, CanvasMeasurement measurement,
                           MeasurementBreakdown breakdown, const ProjectPage *page,
                           bool desktop, double fontSize, QWidget *parent = nullptr);
  // The rows' contents, for the two-line decision.
  std::vector<MeasurementRowContent *> contents() const;
  bool isCollapsed() const;
  QToolButton *toggle() const { return m_toggle; }

private:
  void rebuild();
  void toggleHighlight(const QString &partId);
  QCoro::Task<void> remove(MeasurementComponent component);

  MeasurementRowServices m_services;
  CanvasMeasurement m_measurement;
  MeasurementBreakdown m_breakdown;
  std::optional<MeasurementPartPage> m_page;
  MeasurementSystem m_system;
  bool m_desktop;
  double m_fontSize;
  QVBoxLayout *m_rows;
  QToolButton *m_toggle = nullptr;
  std::vector<std::pair<QString, DerivedMeasurementRow *>> m_partRows;
  TaskScope m_tasks;
};

// A measurement's row with its breakdown and wall rows, laid out on one line or two together.
class MeasurementRowGroup : public PlacedChildrenWidget {
  Q_OBJECT
public:
  // `parentRow` holds `parentContent`; `leading` is what the parent row takes besides its text;
  // `breakdown` is the measurement's on the page.
  MeasurementRowGroup(MeasurementRowServices services, const CanvasMeasurement &measurement,
                      std::optional<MeasurementBreakdown> breakdown, const ProjectPage *page,
                      const MeasurementRowMetrics &metrics, bool desktop, QWidget *parentRow, MeasurementRowContent *parentContent,
                      double leading, QWidget *parent = nullptr);
  bool twoLines() const { return m_twoLines; }
  MeasurementBreakdownRows *breakdown() const { return m_breakdown; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void place() override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void decideLines();
  void addLine(QWidget *line);
  QSize stacked(QSize (*size)(const QWidget *)) const;

  std::vector<QWidget *> m_lines; // top to bottom
  int m_bottom;                   // under the last line
  std::vector<MeasurementRowText> m_texts;
  std::vector<MeasurementRowContent *> m_contents;
  MeasurementBreakdownRows *m_breakdown = nullptr;
  bool m_twoLines = false;
};

class MeasurementListItem : public PlacedChildrenWidget {
  Q_OBJECT
public:
  struct Options {
    bool desktop = true;
    bool canDelete = true; // a delete callback is given
    bool canEdit = true;   // an edit callback is given
    // Desktop rows then start a drag from their own handle; the border is left transparent.
    bool dragHandle = false;
    // "Adjust Label" opens this dialog (the phone's) rather than the canvas's label editor; it
    // completes with the measurement to store, none when cancelled.
    std::function<QCoro::Task<std::optional<CanvasMeasurement>>(QWidget *context,
                                                                CanvasMeasurement draft)>
        adjustLabel;
  };

  // Without a page the row follows the open page.
  MeasurementListItem(MeasurementRowServices services, CanvasMeasurement measurement, int index,
                      std::optional<ProjectPage> page, Options options, QWidget *parent = nullptr);

  const CanvasMeasurement &measurement() const { return m_measurement; }
  // A changed measurement; a rename in progress keeps its text.
  void setMeasurement(const CanvasMeasurement &measurement);
  bool isEditingLabel() const { return m_editing; }
  void startLabelEdit();
  // Made on the first rename.
  QLineEdit *labelEditor() const { return m_editor; }
  MeasurementRowGroup *group() const { return m_group; }
  MeasurementOptionsMenuButton *menuButton() const { return m_menu; }
  // The colour swatch, which opens the editor.
  QWidget *swatch() const { return m_swatch; }
  // The swipe pane's action, made when the pane first opens.
  QPushButton *swipeDelete() const { return m_swipeDelete; }
  void openSwipePane();
  void closeSwipePane();

  static constexpr double kSwipeExtent = 0.35;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The drag handle; null unless a desktop row has the drag-handle flag.
  QWidget *dragHandle() const { return m_handle; }

signals:
  void deleteRequested(int index);
  void editRequested(const tavrin::CanvasMeasurement &measurement);
  // A drag from the handle: pressed and moved (global positions), then released.
  void dragStarted(int index, QPointF global);
  void dragMoved(QPointF global);
  void dragEnded(QPointF global);

protected:
  void place() override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // The given page, else the open one; null without either.
  const ProjectPage *page() const;
  void rebuild();
  void commitLabelEdit();
  void handleMenuAction(MeasurementAction action);
  void expandBreakdown();
  QCoro::Task<void> adjustLabelInDialog(CanvasMeasurement draft);

  MeasurementRowServices m_services;
  CanvasMeasurement m_measurement;
  int m_index;
  std::optional<ProjectPage> m_page;
  Options m_options;
  bool m_editing = false;
  int m_margin; // left and right of the group
  MeasurementRowGroup *m_group = nullptr;
  MeasurementOptionsMenuButton *m_menu = nullptr;
  QWidget *m_swatch = nullptr;
  QWidget *m_handle = nullptr;
  QLineEdit *m_editor;
  QPushButton *m_swipeDelete;
  std::optional<QPointF> m_pressAt;
  TaskScope m_tasks; // last: the row's dialogs stop touching it once it goes
};

} // namespace tavrin
