// The tablet projects screen's search: a box in the app bar whose tap drops a card of results
// down from it, over the screen. The card stays while its field has the focus or holds text; a
// tap beside it takes the focus away.
#pragma once

#include "domain/project.h"
#include "projects/ui/projects_screen_context.h"

#include <QIcon>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace tavrin {

class ProjectSearchField;
class ProjectSlidableItemMobile;

// The search field, "<n> search result" with the filter chip, and the matching projects as
// swipe rows; 396 wide and min(0.75 of the screen, 620) high, however many rows it holds.
class SearchRowList;

class SearchResultsCard : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 396;
  static constexpr int kMaxHeight = 620;
  static constexpr double kScreenShare = 0.75;
  static constexpr QRgb kLightBackground = 0xFFE7E7EA;
  static constexpr QRgb kLightHeaderText = 0xFFB0B3B8;
  // As it opens, the card grows from this scale to its size about its top-right corner over
  // kScaleMs, and fades in over kFadeMs.
  static constexpr double kOpeningScale = 0.98;
  static constexpr int kScaleMs = 180;
  static constexpr int kFadeMs = 120;

  // `onVisibilityInput`: the field's focus or text changed.
  SearchResultsCard(ProjectsScreenContext context, std::function<void()> onVisibilityInput,
                    QWidget *parent = nullptr);

  ProjectSearchField *searchField() const { return m_field; }
  QLabel *header() const { return m_header; }
  QToolButton *filterChip() const { return m_filter; }
  std::vector<ProjectSlidableItemMobile *> rows() const;
  bool filterTinted() const { return m_tinted; }
  // Takes its fixed size for a screen `screenHeight` high.
  void fitScreen(int screenHeight);
  // Starts the opening: from kOpeningScale and transparent to full size and opaque.
  void reveal();
  double revealScale() const;
  double revealOpacity() const;

signals:
  // The opening moved on.
  void revealed();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void follow();
  void refreshFilterIcon();

  ProjectsScreenContext m_context;
  QVariantAnimation *m_scale;
  QVariantAnimation *m_fade;
  ProjectSearchField *m_field;
  QLabel *m_header;
  QToolButton *m_filter;
  SearchRowList *m_list;
  bool m_tinted = false;
};

// Over the whole window: takes the taps beside the card and holds the card with its top-right
// corner on the anchor's.
class SearchResultsOverlay : public QWidget {
  Q_OBJECT
public:
  SearchResultsOverlay(ProjectsScreenContext context, QWidget *anchor);

  SearchResultsCard *card() const { return m_card; }
  // Shows the card with the focus in its field.
  void open();
  // Shows the card while its field has the focus or holds text; hides it otherwise.
  void updateVisibility();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void place();

  QPointer<QWidget> m_anchor;
  SearchResultsCard *m_card;
};

// The filter picture at `size`, in the accent while filters are applied.
QIcon searchFilterIcon(QSize size, bool filtersApplied);
// Search results as swipe rows in a scroll area, one a project, each padded by `padding`
// (none: the row's own). The rows are built a batch at a time: enough to fill the view, then
// more as the scroll nears the end.
class SearchRowList : public QObject {
  Q_OBJECT
public:
  static constexpr size_t kBatch = 8;

  // `rows`: the column inside `scroll`, ending in a stretch.
  SearchRowList(QScrollArea *scroll, QVBoxLayout *rows, QWidget *host,
                ProjectsScreenContext context, std::optional<QMargins> padding = {});
  void show(std::vector<Project> projects);
  // The rows built so far, in order.
  std::vector<ProjectSlidableItemMobile *> rows() const;

private:
  void check();
  void more();

  QScrollArea *m_scroll;
  QVBoxLayout *m_rows;
  QWidget *m_host;
  ProjectsScreenContext m_context;
  std::optional<QMargins> m_padding;
  std::vector<Project> m_projects;
  size_t m_built = 0;
};

// The app bar's search box: the search field's look, 286 wide and 48 high, taking no input; a
// tap calls `onTap`.
QWidget *searchBox(std::function<void()> onTap);

} // namespace tavrin
