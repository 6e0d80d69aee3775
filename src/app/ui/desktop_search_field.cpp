/*
 * Turns typed text into a project choice. The field passes its text to the search port, and the
 * port's stateChanged signal comes back through refreshCard, which fills the card and then sizes
 * and places it. Card and barrier are children of the window rather than of the field, are created
 * at the first opening, and are then shown and hidden with m_overlayVisible, which also decides
 * whether state changes reach the card. A clicked row returns through the card's callback to
 * select, which clears the search, closes the card, updates the selection and routes to the
 * project.
 */
#include "app/ui/desktop_search_field.h"

#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/router_names.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

QToolButton *iconButton(const QString &name, const QString &asset, const QString &tooltip) {
  auto *button = new QToolButton;
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setAccessibleName(tooltip);
  followTheme(button, [button, asset] {
    button->setIcon(AppIcons::svg(asset, QSize(20, 20), AppTheme::current().onSurface));
  });
  button->setIconSize(QSize(20, 20));
  return button;
}

QLabel *centred(const QString &text, const QFont &font, const QColor &color) {
  auto *label = new QLabel(text);
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  // HexArgb keeps the colour's alpha in the style sheet: black with alpha 31 becomes #1f000000.
  label->setStyleSheet(QString("color: %1;").arg(color.name(QColor::HexArgb)));
  return label;
}

} // namespace

// Covers the window but `field` behind the search card: a press on it only closes the card. It
// keeps the press's release too, so nothing under it sees half a click.
class SearchCardBarrier : public QWidget {
public:
  SearchCardBarrier(QWidget *window, QWidget *field, std::function<void()> onPress)
      : QWidget(window), m_field(field), m_onPress(std::move(onPress)) {
    setObjectName("searchCardBarrier");
    // The barrier sits in no layout, so it watches the window for resizes to keep covering it.
    window->installEventFilter(this);
    hide();
  }

  // Covers the window now; hides itself after the release of a press that closed the card.
  void cover() {
    setGeometry(parentWidget()->rect());
    QRegion region(rect());
    // The field's rectangle is cut out of the mask, and a masked-out area gets no mouse events, so
    // the field stays clickable while the card is open. If the field is gone, the whole window is
    // covered.
    if (m_field)
      region -= QRect(m_field->mapTo(parentWidget(), QPoint(0, 0)), m_field->size());
    setMask(region);
    show();
  }
  void uncover() {
    // During a press the barrier stays up, and mouseReleaseEvent hides it instead. Hiding at once
    // would let the release reach the widget underneath.
    if (!m_pressed)
      hide();
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Resize && isVisible())
      cover();
    // Returning false leaves the resize to the window's own handling.
    return false;
  }
  void mousePressEvent(QMouseEvent *event) override {
    event->accept();
    // Set before the callback, because m_onPress leads through hideOverlay to uncover, which reads
    // this flag.
    m_pressed = true;
    m_onPress();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    event->accept();
    m_pressed = false;
    hide();
  }
  // QWidget's default handler forwards a double click to mousePressEvent, which would run the
  // callback again.
  void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
  QPointer<QWidget> m_field;
  std::function<void()> m_onPress;
  bool m_pressed = false;
};

DesktopSearchOverlayCard::DesktopSearchOverlayCard(QWidget *parent)
    : QFrame(parent), m_layout(new QVBoxLayout(this)) {
  setObjectName("searchCard");
  // One pixel on each side leaves room for the border drawn in paintEvent.
  m_layout->setContentsMargins(1, 1, 1, 1);
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 31)); // black at opacity 0.12
  shadow->setOffset(0, 20);
  shadow->setBlurRadius(40);
  setGraphicsEffect(shadow);
}

// Reads the label of the content now shown; before the first setContent there is none and the
// result is empty.
QString DesktopSearchOverlayCard::headerText() const {
  const auto *header = findChild<QLabel *>("cardHeader");
  return header ? header->text() : QString();
}

void DesktopSearchOverlayCard::setContent(const ProjectSearchResults &state, const QString &query,
                                          std::function<void(const Project &)> onSelect,
                                          std::function<void()> onClose,
                                          std::function<void()> onFilters) {
  // A fingerprint of what is visible. Query "ab", not loading, no filters and one project with uid
  // "7" named "Map" give {"ab", "", "", "7", "Map"}; the empty entries keep the positions fixed.
  // Anything new that the card displays has to be added here, or a change to it will not trigger a
  // rebuild.
  QStringList shown{query, state.isLoading ? "loading" : "", onFilters ? "filters" : ""};
  for (const Project &project : state.results)
    shown << project.uid << project.name;
  // Renewed before the early return, so rows that stay in place still pick from the latest
  // projects with the latest callback. The close and filter callbacks are captured by their
  // buttons when the content is built.
  m_projects = state.results;
  m_onSelect = std::move(onSelect);
  if (m_content && shown == m_shown)
    return;
  m_shown = shown;
  // The old content goes at once, together with its rows, and the connections below use m_content
  // as context, so they end with it.
  delete m_content;
  m_content = new QWidget;
  m_layout->addWidget(m_content);
  const AppTheme &theme = AppTheme::current();
  auto *layout = new QVBoxLayout(m_content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *header = new QHBoxLayout;
  header->setContentsMargins(16, 12, 16, 12);
  auto *title = new QLabel(query.isEmpty() ? QString("All projects")
                                           : QString("Results for \u201C%1\u201D").arg(query));
  title->setObjectName("cardHeader");
  title->setFont(appFont(14, 600));
  header->addWidget(title, 1);
  QToolButton *filters =
      iconButton("filtersButton", "assets/svgs/project/search/filter.svg", "Filters");
  filters->setEnabled(static_cast<bool>(onFilters));
  // Calling an empty std::function throws, so the button is connected just when there is a
  // callback.
  if (onFilters)
    connect(filters, &QToolButton::clicked, m_content, [onFilters] { onFilters(); });
  QToolButton *close = iconButton("closeButton", "assets/svgs/shared/close.svg", "Close");
  connect(close, &QToolButton::clicked, m_content, [onClose] { onClose(); });
  header->addWidget(filters);
  header->addWidget(close);
  layout->addLayout(header);
  auto *divider = new QFrame;
  divider->setProperty("role", "divider");
  divider->setFixedHeight(1);
  layout->addWidget(divider);

  // Loading takes precedence: the indicator replaces the list even if the state still carries
  // results.
  if (state.isLoading) {
    layout->addWidget(new AdaptiveIndicator(24), 1, Qt::AlignCenter);
    return;
  }
  if (state.results.empty()) {
    auto *empty = new QVBoxLayout;
    empty->setContentsMargins(24, 24, 24, 24);
    empty->setSpacing(8);
    empty->addWidget(centred(query.isEmpty() ? QString("No projects yet.")
                                             : QString("No matches for \u201C%1\u201D.").arg(query),
                             appFont(15, 600), theme.onSurface));
    empty->addWidget(
        centred(query.isEmpty() ? QString("Create your first project to see it here.")
                                : QString("Search is case-sensitive right now \u2014 try different "
                                          "capitalization, check spelling, or clear filters."),
                appFont(13), theme.hint));
    layout->addLayout(empty);
    layout->addStretch(1);
    return;
  }
  auto *scroll = new QScrollArea;
  scroll->setAccessibleName("Search results");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto *list = new QWidget;
  auto *rows = new QVBoxLayout(list);
  rows->setContentsMargins(8, 12, 8, 12);
  for (const Project &project : state.results) {
    auto *row = new QPushButton(project.name);
    row->setObjectName("resultRow");
    row->setProperty("variant", "flat");
    row->setCursor(Qt::PointingHandCursor);
    row->setFont(appFont(14, 500));
    row->setStyleSheet("text-align: left; padding: 6px 4px;");
    // The row captures the uid and looks the project up at click time, so it does not hand out
    // data from when it was built. A uid no longer listed does nothing.
    connect(row, &QPushButton::clicked, m_content, [this, uid = project.uid] {
      // Copies: picking clears the query, which may show a new state before the pick returns.
      for (const Project &current : m_projects)
        if (current.uid == uid)
          return std::function(m_onSelect)(Project(current));
    });
    rows->addWidget(row);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
}

void DesktopSearchOverlayCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(AppTheme::current().border, 1));
  painter.setBrush(AppTheme::current().popup);
  // A one-pixel pen is centred on its path, so the half-pixel inset keeps it inside the widget: at
  // width 100 the left edge runs at 0.5 and covers 0 to 1.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

DesktopSearchField::DesktopSearchField(ProjectSearchPort &search, AppRouter &router,
                                       ActiveSelection *selection, const QString &hint,
                                       std::function<void()> openFilters, QWidget *parent)
    : QWidget(parent), m_search(search), m_router(router), m_selection(selection),
      m_openFilters(std::move(openFilters)), m_edit(new QLineEdit) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_edit->setObjectName("desktop_header_search");
  m_edit->setPlaceholderText(hint);
  m_edit->setAccessibleName("Search projects");
  m_edit->setClearButtonEnabled(true);
  // Qt's own clear action, named for assistive technology.
  if (auto *clear = m_edit->findChild<QAction *>("_q_qlineeditclearaction"))
    clear->setText("Clear search");
  QAction *searchIcon = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
  searchIcon->setText("Search");
  followTheme(searchIcon, [searchIcon] {
    searchIcon->setIcon(AppIcons::material("search", 20, AppTheme::current().secondaryText));
  });
  layout->addWidget(m_edit);
  setFixedWidth(kWidth);
  // Also fires for clear() calls in code, so reset and select pass through onTextChanged too.
  connect(m_edit, &QLineEdit::textChanged, this, &DesktopSearchField::onTextChanged);
  connect(m_edit, &QLineEdit::returnPressed, this, [this] { submit(m_edit->text()); });
  connect(&m_search, &ProjectSearchPort::stateChanged, this, &DesktopSearchField::refreshCard);
  m_edit->installEventFilter(this);
  // The card is not a child of the field, so a filter on the whole application is what sees Escape
  // pressed there. The edit's own events then arrive twice, which showOverlay absorbs by returning
  // when already open.
  qApp->installEventFilter(this);
}

DesktopSearchField::~DesktopSearchField() {
  // The window owns both as their parent; the QPointers are null if it deleted them first, and
  // deleting null does nothing.
  delete m_card;
  delete m_barrier;
}

void DesktopSearchField::showOverlay() {
  if (m_overlayVisible)
    return;
  if (!m_hasOpenedOnce) {
    m_hasOpenedOnce = true;
    // Runs once per field, before the overlay counts as visible; a state change emitted here is
    // skipped by refreshCard and picked up by the call below.
    m_search.onScreenOpened();
  }
  m_overlayVisible = true;
  if (!m_card)
    m_card = new DesktopSearchOverlayCard(window());
  if (!m_barrier)
    m_barrier = new SearchCardBarrier(window(), this, [this] { hideOverlay(); });
  m_barrier->cover();
  // Barrier first, card second: the card must end up on top to receive its own clicks.
  m_barrier->raise();
  refreshCard();
  m_card->show();
  m_card->raise();
}

void DesktopSearchField::hideOverlay() {
  if (!m_overlayVisible)
    return;
  m_overlayVisible = false;
  if (m_card)
    m_card->hide();
  if (m_barrier)
    m_barrier->uncover();
  // Without focus, the next click into the field brings a FocusIn event, which reopens the card.
  m_edit->clearFocus();
}

void DesktopSearchField::reset() {
  // Clearing a non-empty text calls onTextChanged with an empty one, which would close the card if
  // the field lacks focus, as after a click inside the card. The flag prevents that.
  m_isResetting = true;
  m_edit->clear();
  m_search.resetFilters();
  showOverlay();
  m_edit->setFocus();
  m_isResetting = false;
}

// `project` must not refer into the card's own list, since clearing the text can make setContent
// replace that list.
void DesktopSearchField::select(const Project &project) {
  m_edit->clear();
  m_search.resetFilters();
  // Has to follow clear(), which opens the card or keeps it open while the field has focus.
  hideOverlay();
  if (m_selection) {
    // The selection changes before the route does, and page and index are cleared so that no page
    // of the previous project stays active.
    m_selection->setActiveProject(project);
    m_selection->setActivePage(std::nullopt);
    m_selection->setCurrentPageIndex(-1);
  }
  m_router.go(projectCanvasHomePath(project.uid), project);
}

void DesktopSearchField::onTextChanged(const QString &text) {
  m_search.onChangeText(text);
  // Spaces alone count as empty here, though the port receives the text untrimmed.
  if (!text.trimmed().isEmpty() || m_edit->hasFocus() || m_isResetting)
    showOverlay();
  else
    hideOverlay();
  // Needed when the card was already open, as showOverlay then returns without refreshing.
  refreshCard();
}

// Takes the text by value, so the coroutine keeps its own copy across the suspension.
QCoro::Task<void> DesktopSearchField::submit(QString text) {
  try {
    co_await m_tasks.guard(m_search.onSubmit(text));
  } catch (const OwnerGone &) {
    // The field no longer exists at this point, so showOverlay below must not run. Other failures
    // are logged and still open the card.
    co_return;
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[DesktopSearchField] search failed:" << error.what();
  }
  showOverlay();
}

void DesktopSearchField::refreshCard() {
  if (!m_card || !m_overlayVisible)
    return;
  m_card->setContent(
      m_search.state(), m_edit->text().trimmed(), [this](const Project &p) { select(p); },
      [this] { hideOverlay(); }, m_openFilters);
  // Follows setContent because the height depends on the new content's size hint.
  placeCard();
}

void DesktopSearchField::placeCard() {
  QWidget *host = window();
  const QRectF field(mapTo(host, QPoint(0, 0)), size());
  const double width = searchCardWidth(this->width());
  // At least 220 high, but the window's limit wins: a hint of 150 gives 220, and a hint of 900
  // under a limit of 500 gives 500.
  const double height = std::min(searchCardMaxHeight(host->height()),
                                 double(std::max(m_card->sizeHint().height(), 220)));
  m_card->setGeometry(
      searchCardGeometry(field, QSizeF(width, height), host->size()).toAlignedRect());
}

bool DesktopSearchField::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_edit && event->type() == QEvent::FocusIn)
    showOverlay();
  // Escape from the field or anything in the card closes the card.
  if (event->type() == QEvent::KeyPress && m_overlayVisible &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    // Non-widget objects also pass through the application filter; the cast yields null for them
    // and they are ignored.
    auto *target = qobject_cast<QWidget *>(watched);
    const bool ours = target && (target == this || isAncestorOf(target) || target == m_card ||
                                 (m_card && m_card->isAncestorOf(target)));
    if (ours) {
      hideOverlay();
      // Consumes the key so that nothing else reacts to the same Escape.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
