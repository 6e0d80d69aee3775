// The sort-and-filter sheet of the project search: pending choices of order and status that
// reach the search only through "Apply Filters" or "Reset".
#pragma once

#include <QStringList>
#include <QWidget>

#include <map>

class QPushButton;

namespace tavrin {

class PrimaryButton;
class ProjectSearchLocalNotifier;

class SortFilterView : public QWidget {
  Q_OBJECT
public:
  static inline const QStringList kSortLabels{"Name", "Newest", "Oldest"};
  static inline const QStringList kStatusLabels{"All", "Ongoing", "Completed"};

  explicit SortFilterView(ProjectSearchLocalNotifier &search, QWidget *parent = nullptr);

  QString selectedSort() const { return m_sort; }
  QString selectedStatus() const { return m_status; }
  // The chip with that label, from either group.
  QPushButton *chip(const QString &label) const { return m_chips.at(label); }
  QPushButton *resetButton() const { return m_reset; }
  PrimaryButton *applyButton() const { return m_apply; }

private:
  QWidget *chipGroup(const QStringList &labels, QString *selected);
  void showSelection();

  ProjectSearchLocalNotifier &m_search;
  QString m_sort;
  QString m_status;
  std::map<QString, QPushButton *> m_chips;
  QPushButton *m_reset;
  PrimaryButton *m_apply;
};

// Opens the sheet over `context`'s window.
void showSortFilter(QWidget *context, ProjectSearchLocalNotifier &search);

} // namespace tavrin
