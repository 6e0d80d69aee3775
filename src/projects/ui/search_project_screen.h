// Project search on phones and tablets: a back button, the search field and the filter button
// over the results as swipe rows, "No projects found" when none match. Every visit starts with
// an empty query and the default sort and filter.
#pragma once

#include "domain/responsive_context.h"
#include "projects/ui/projects_screen_context.h"

#include <QWidget>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class ProjectSearchField;
class ProjectSlidableItemMobile;
class SearchRowList;

// The folder picture and "No projects found".
class EmptySearchWidget : public QWidget {
  Q_OBJECT
public:
  explicit EmptySearchWidget(QWidget *parent = nullptr);
};

class SearchProjectScreenView : public QWidget {
  Q_OBJECT
public:
  enum class View { loading, empty, results };

  SearchProjectScreenView(ProjectsScreenContext context, DeviceFormFactor form,
                          QWidget *parent = nullptr);

  ProjectSearchField *searchField() const { return m_field; }
  QToolButton *filterButton() const { return m_filter; }
  View view() const;
  std::vector<ProjectSlidableItemMobile *> rows() const;
  // Whether the filter icon shows the accent (filters applied).
  bool filterTinted() const { return m_tinted; }

private:
  void follow();
  void refreshFilterIcon();

  ProjectsScreenContext m_context;
  ProjectSearchField *m_field;
  QToolButton *m_filter;
  QStackedWidget *m_stack;
  SearchRowList *m_list;
  bool m_tinted = false;
};

// Project search on phones: the filter opens as a bottom sheet.
class SearchProjectScreenMobile final : public SearchProjectScreenView {
  Q_OBJECT
public:
  explicit SearchProjectScreenMobile(ProjectsScreenContext context, QWidget *parent = nullptr);
};

// Project search on tablets: the filter opens as a dialog.
class SearchProjectScreenTablet final : public SearchProjectScreenView {
  Q_OBJECT
public:
  explicit SearchProjectScreenTablet(ProjectsScreenContext context, QWidget *parent = nullptr);
};

} // namespace tavrin
