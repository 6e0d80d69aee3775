// A column of rows whose widgets exist only within a band around the visible part: the other
// rows are counted by their heights, measured once made and estimated until then.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace tavrin {

class LazyColumn : public QWidget {
public:
  struct Row {
    // A made widget is kept while the rows keep its key.
    QString key;
    // The height until the row is made; rows of one kind share what the first made one measured.
    int estimate = 0;
    int kind = 0;
    // Null: an empty gap of `estimate`.
    std::function<QWidget *()> make;
    // Brings a kept widget up to the row's values.
    std::function<void(QWidget *)> refresh;
  };

  explicit LazyColumn(QWidget *parent = nullptr);

  void setRows(std::vector<Row> rows);
  // The part to fill, in the column's coordinates, band included; nested columns get theirs.
  void setVisibleBand(int top, int bottom);
  void setSpacing(int spacing) { m_spacing = spacing; }
  QWidget *made(const QString &key) const;
  // The row's top in the column's coordinates, -1 when it is not listed.
  int topOf(const QString &key) const;
  int contentHeight() const;
  QSize sizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void place();
  int heightOf(const QWidget *widget) const;
  int rowHeight(int index) const;
  void measure(int index, QWidget *widget);
  // The first row whose bottom is below `top`.
  int firstReaching(int top) const;
  void dispose(QWidget *widget);

  std::vector<Row> m_rows;
  std::vector<int> m_tops; // one past the rows: the total
  QHash<QString, QWidget *> m_made;
  QHash<QString, int> m_measured; // by key, kept while the row is listed
  QHash<int, int> m_kindHeight;
  int m_spacing = 0;
  int m_bandTop = 0;
  int m_bandBottom = 0;
  int m_measuredWidth = -1;
  bool m_placing = false;
};

} // namespace tavrin
