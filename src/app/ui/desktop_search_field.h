// The header's project search: a field whose results float in a card below it, right-aligned
// with it. A press outside both closes the card and does nothing else, and so does Escape;
// choosing a project opens its canvas home.
#pragma once

#include "app/model/project_search_port.h"
#include "support/task_scope.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace tavrin {

class ActiveSelection;
class AppRouter;
class SearchCardBarrier;

// The card's content for one search state and query.
class DesktopSearchOverlayCard : public QFrame {
  Q_OBJECT
public:
  DesktopSearchOverlayCard(QWidget *parent = nullptr);
  // Shows `state`; `onFilters` empty leaves the filters button inactive. A state listing the
  // same projects under the same header keeps the rows in place (a pull landing while the
  // pointer is on a row must not take the row away mid-click); a row picks the project as the
  // latest state holds it.
  void setContent(const ProjectSearchResults &state, const QString &query,
                  std::function<void(const Project &)> onSelect, std::function<void()> onClose,
                  std::function<void()> onFilters);
  QString headerText() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QVBoxLayout *m_layout;
  QWidget *m_content = nullptr;
  QStringList m_shown; // the header, the loading state and each row's project, as shown
  std::vector<Project> m_projects;
  std::function<void(const Project &)> m_onSelect;
};

class DesktopSearchField : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 306;

  // `selection` may be null (no canvas feature yet); `openFilters` opens the sort and filter
  // view, none when there is none.
  DesktopSearchField(ProjectSearchPort &search, AppRouter &router, ActiveSelection *selection,
                     const QString &hint, std::function<void()> openFilters = {},
                     QWidget *parent = nullptr);
  ~DesktopSearchField() override;

  QLineEdit *lineEdit() const { return m_edit; }
  DesktopSearchOverlayCard *card() const { return m_card; }
  bool isOverlayVisible() const { return m_overlayVisible; }
  void showOverlay();
  void hideOverlay();
  // The card's reset: clears text and filters, keeps the card open and the field focused.
  void reset();
  void select(const Project &project);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void onTextChanged(const QString &text);
  QCoro::Task<void> submit(QString text);
  void refreshCard();
  void placeCard();

  ProjectSearchPort &m_search;
  AppRouter &m_router;
  QPointer<ActiveSelection> m_selection;
  std::function<void()> m_openFilters;
  QLineEdit *m_edit;
  QPointer<DesktopSearchOverlayCard> m_card;
  // Behind the card, over the rest of the window but the field: takes the press that closes it.
  QPointer<SearchCardBarrier> m_barrier;
  bool m_overlayVisible = false;
  bool m_hasOpenedOnce = false;
  bool m_isResetting = false;
  TaskScope m_tasks; // last: a search that ends after the field went touches nothing of it
};

} // namespace tavrin
