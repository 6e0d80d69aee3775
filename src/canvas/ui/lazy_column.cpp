/*
 * Stacks rows vertically while keeping widgets only for those that touch the visible band. New
 * rows, a new band, a resize or a child's layout request all lead to place(), which lays the tops,
 * makes and measures the band's rows, disposes of the others and sets the geometry. A row counts
 * with its own measured height, else that of the first measured row of its kind, else its
 * estimate, so tops can shift as rows get made. The total reaches the parent layout through
 * sizeHint.
 */
#include "canvas/ui/lazy_column.h"

#include <QApplication>
#include <QEvent>
#include <QSet>

#include <algorithm>

namespace tavrin {

LazyColumn::LazyColumn(QWidget *parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // as tall as its rows, no less
}

// Keys have to be unique: widgets and measured heights are held by key, so two rows with the same
// key would share one widget.
void LazyColumn::setRows(std::vector<Row> rows) {
  QSet<QString> listed;
  listed.reserve(qsizetype(rows.size()));
  for (const Row &row : rows)
    listed.insert(row.key);
  for (auto it = m_made.begin(); it != m_made.end();) {
    if (listed.contains(it.key())) {
      ++it;
      continue;
    }
    dispose(it.value());
    it = m_made.erase(it);
  }
  m_measured.removeIf([&](const auto &entry) { return !listed.contains(entry.key()); });
  m_rows = std::move(rows);
  for (const Row &row : m_rows)
    if (const auto found = m_made.constFind(row.key); found != m_made.constEnd() && row.refresh)
      row.refresh(found.value());
  place();
}

void LazyColumn::setVisibleBand(int top, int bottom) {
  if (top == m_bandTop && bottom == m_bandBottom)
    return;
  m_bandTop = top;
  m_bandBottom = bottom;
  place();
}

QWidget *LazyColumn::made(const QString &key) const {
  return m_made.value(key);
}

int LazyColumn::topOf(const QString &key) const {
  for (size_t index = 0; index < m_rows.size(); ++index)
    if (m_rows[index].key == key)
      return m_tops.at(index);
  return -1;
}

// The last top already includes the upper margin. Rows of 40 and 60 with spacing 8 and margins of
// 10 give tops 10, 58 and 118 and a height of 128; no spacing follows the last row.
int LazyColumn::contentHeight() const {
  return (m_tops.empty() ? contentsMargins().top() : m_tops.back()) + contentsMargins().bottom();
}

QSize LazyColumn::sizeHint() const { return {0, contentHeight()}; }

bool LazyColumn::event(QEvent *event) {
  // A made row's size hint changed, or the column is shown at last.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
    // Only made rows can be measured again, so the heights of rows without a widget are kept.
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
      m_measured.remove(it.key());
    place();
  }
  return QWidget::event(event);
}

void LazyColumn::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place();
}

int LazyColumn::heightOf(const QWidget *widget) const {
  const int width = contentsRect().width();
  const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                 : widget->sizeHint().height();
  // Qt holds a widget to these limits when its geometry is set, so an unclamped height would not
  // match the next row's top.
  return std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
}

int LazyColumn::rowHeight(int index) const {
  const Row &row = m_rows[index];
  if (!row.make)
    return row.estimate;
  if (const auto found = m_measured.constFind(row.key); found != m_measured.constEnd())
    return found.value();
  return m_kindHeight.value(row.kind, row.estimate);
}

void LazyColumn::measure(int index, QWidget *widget) {
  const int height = heightOf(widget);
  m_measured[m_rows[index].key] = height;
  if (!m_kindHeight.contains(m_rows[index].kind))
    m_kindHeight.insert(m_rows[index].kind, height);
}

// Needs m_tops filled. With tops 10, 58 and 118, a `top` of 57 gives row 0, 58 gives row 1, and
// 200 gives 2, the row count, meaning none.
int LazyColumn::firstReaching(int top) const {
  // Row i spans from m_tops[i] to before m_tops[i + 1].
  return int(std::upper_bound(m_tops.begin() + 1, m_tops.end(), top) - (m_tops.begin() + 1));
}

// Hidden at once but deleted later, because place() may be running inside an event that came from
// this very widget.
void LazyColumn::dispose(QWidget *widget) {
  widget->hide();
  widget->deleteLater();
}

void LazyColumn::place() {
  // Making, resizing and showing children can bring events back here; a nested run would change
  // m_tops and m_made under the loops.
  if (m_placing)
    return;
  m_placing = true;
  const QRect area = contentsRect();
  if (area.width() != m_measuredWidth) { // heights follow the width
    m_measured.clear();
    m_kindHeight.clear();
    m_measuredWidth = area.width();
  }
  const int previousHeight = contentHeight();
  const int count = int(m_rows.size());
  const auto below = [&](int index) {
    return m_tops[index] + rowHeight(index) + (index + 1 < count ? m_spacing : 0);
  };
  const auto layTops = [&](int from) {
    for (int index = from; index < count; ++index)
      m_tops[index + 1] = below(index);
  };
  m_tops.assign(count + 1, area.top());
  layTops(0);
  // The band's rows are made in order, each measured before the next is placed below it.
  const int first = firstReaching(m_bandTop);
  int next = first;
  // The tops compared here follow the measured heights. For a band of 0 to 100 without spacing, an
  // estimate of 40 promises three rows, but if they measure 25 the loop makes four.
  for (; next < count && m_tops[next] < m_bandBottom; ++next) {
    const Row &row = m_rows[next];
    if (row.make) {
      QWidget *&widget = m_made[row.key];
      if (!widget) {
        widget = row.make();
        widget->setParent(this);
        // The width is set before measuring, so that a height depending on it comes out right.
        widget->resize(area.width(), widget->height());
      }
      if (!m_measured.contains(row.key))
        measure(next, widget);
    }
    m_tops[next + 1] = below(next);
  }
  layTops(next);
  // Rows out of the band go, except one holding the focus (a name being edited, say).
  const QWidget *focus = QApplication::focusWidget();
  for (int index = 0; index < count; ++index) {
    const auto found = m_made.find(m_rows[index].key);
    if (found == m_made.end())
      continue;
    QWidget *widget = found.value();
    const bool inBand = index >= first && index < next;
    if (!inBand && !(focus && (focus == widget || widget->isAncestorOf(focus)))) {
      dispose(widget);
      m_made.erase(found);
      continue;
    }
    if (!m_measured.contains(m_rows[index].key))
      measure(index, widget);
    const int top = m_tops[index];
    widget->setGeometry(area.left(), top, area.width(), rowHeight(index));
    if (widget->isHidden())
      widget->show();
    // The band is shifted into the nested column's coordinates: 500 to 900 becomes 200 to 600 for
    // a column at 300.
    if (auto *nested = dynamic_cast<LazyColumn *>(widget))
      nested->setVisibleBand(m_bandTop - top, m_bandBottom - top);
  }
  m_placing = false;
  // Told only of a real change, since updateGeometry can make the parent resize this column, which
  // leads back to place().
  if (contentHeight() != previousHeight)
    updateGeometry();
}

} // namespace tavrin
