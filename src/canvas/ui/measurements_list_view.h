// The open page's measurements as the phone sheet and the tablet card list them: a header with
// the count's title, the values toggle and "Clear All", and one row per measurement that can be
// edited, deleted and (on the reorderable list) dragged to another place.
#pragma once

#include "domain/responsive_context.h"
#include "shared/ui/measurement_list_item.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace tavrin {

class CanvasEditorHandlers;
class FileMeasurementsLocalNotifier;
class LazyColumn;
class OpenPagePricing;
class PreferencesLocalNotifier;

// What the list reads and changes besides its rows' services.
struct MeasurementsListServices {
  MeasurementRowServices rows;
  // Reordered and cleared through it.
  FileMeasurementsLocalNotifier &pageMeasurements;
  // A confirmed delete goes through these, so an editor holding the measurement closes first.
  CanvasEditorHandlers &handlers;
  // The values toggle's preference; null: no toggle.
  PreferencesLocalNotifier *preferences = nullptr;
  // The open page's pricing, which gives the rows their wall lines; null: no walls.
  OpenPagePricing *pricing = nullptr;
};

// "Measurements" and the count in a badge: the phone sheet's header while it is collapsed.
class CollapsedMeasurementsHeader : public QWidget {
  Q_OBJECT
public:
  explicit CollapsedMeasurementsHeader(int count, QWidget *parent = nullptr);
  // Its height, the same for every count.
  static int heightHint();
  void setCount(int count);
  int count() const { return m_count; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  static constexpr int kBadge = 24;
  static constexpr int kPaddingY = 12;
  static QFont titleFont();
  static QColor badgeFill();
  int m_count;
  QLabel *m_title;
  QLabel *m_badge; // the count, over a circle the header paints
};

class MeasurementsListView : public QWidget {
  Q_OBJECT
public:
  using EditAction = std::function<void(const CanvasMeasurement &)>;
  using CloseAction = std::function<void()>;

  // Lists the open page's measurements (none without a page). `formFactor` decides the form:
  // phones get a plain list that does not scroll by itself (the host sheet scrolls it), tablets a
  // plain scrolling list, desktops a reorderable scrolling list without the header whose rows
  // are dragged by their handles. Without `onClose` the header has no close button; without
  // `onEdit` rows offer no edit.
  MeasurementsListView(MeasurementsListServices services, DeviceFormFactor formFactor,
                       EditAction onEdit, CloseAction onClose = {}, QWidget *parent = nullptr);
  ~MeasurementsListView() override;

  DeviceFormFactor formFactor() const { return m_formFactor; }
  bool isPlainList() const;
  // The measurements shown, in order.
  const std::vector<CanvasMeasurement> &measurements() const { return m_measurements; }
  // The row of `index` while it is made (rows are made on and near the visible part).
  MeasurementListItem *itemAt(int index) const;

  // The phone's host scrolls the list: it says which part, in the list's coordinates, shows.
  // Until it does every row is made.
  void setVisibleBand(int top, int bottom);

  // The header's controls; the close button and "Clear All" are null while not shown.
  QAbstractButton *closeButton() const { return m_close; }
  QToolButton *valuesToggle() const { return m_toggle; }
  QPushButton *clearAllButton() const { return m_clearAll; }

  // Moves the row at `oldIndex` to before the row that was at `newIndex` (the list's length
  // puts it last) and stores the order; a failure shows "Error updating order: …".
  void reorder(int oldIndex, int newIndex);
  // Ask, then remove the row's measurement or all of them.
  void confirmDelete(int index);
  void confirmClearAll();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void refresh();
  void refreshHeader();
  void refreshToggle();
  void followScroll();
  QWidget *makeRow(int index);
  void dragRow(int index, QPointF global);
  void dropRow(QPointF global);

  MeasurementsListServices m_services;
  DeviceFormFactor m_formFactor;
  EditAction m_onEdit;
  CloseAction m_onClose;
  std::vector<CanvasMeasurement> m_measurements;
  QAbstractButton *m_close = nullptr;
  QHBoxLayout *m_headerRow;
  QLabel *m_title;
  QToolButton *m_toggle;
  QPushButton *m_clearAll = nullptr;
  QScrollArea *m_scroll = nullptr; // null on phones
  LazyColumn *m_rows;
  QWidget *m_dropLine; // where a dragged row lands
  std::optional<int> m_dragged;
  bool m_bandSet = false;
};

} // namespace tavrin
