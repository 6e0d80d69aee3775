/*
 * Builds the navigation frames for touch devices and swaps them when the form factor changes. The
 * tablet and phone shells each keep their page in a BodySlot and listen to the router's changed
 * signal, from which they derive the selected entry and whether their rail or bar shows.
 * TouchShellFrame sits above them: it holds a page until a layout scope is found, then creates the
 * matching shell and hands the page over. On a later change of form it takes the page out of the
 * old shell before that shell is deleted, so the page and its state survive. The command for new
 * projects is built separately and passed in as a function.
 */
#include "app/ui/touch_shells.h"

#include "app/model/app_router.h"
#include "app/model/route_table.h"
#include "app/model/router_names.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr char kProjectsIcon[] = "assets/svgs/project/layer.svg";
constexpr char kProfileIcon[] = "assets/svgs/profile/user.svg";
constexpr double kRailWidth = 205;
constexpr double kNewProjectHeightShare = 0.9;

// Canvas and calculator pages fill the tablet's window.
bool isFullWindowLocation(const QString &location) {
  // The calculator is found by its text anywhere in the location, so "/project/7/calculator"
  // counts whatever the project.
  return isCanvasHomeLocation(location) || isCanvasPageLocation(location) ||
         location.contains("/calculator");
}

// Asks the route table which screen the location leads to; a location that matches no row is not a
// calculator.
bool isCalculatorRoute(const QString &location) {
  const auto match = matchRoute(location);
  return match && match->row->screen == "CalculatorProjectGate";
}

// A card-coloured panel with a border line along one edge, in the current theme's colours.
class EdgedPanel : public QWidget {
public:
  // The painting tells only the right edge from the rest: any other value draws the line along the
  // top.
  explicit EdgedPanel(Qt::Edge edge) : m_edge(edge) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const AppTheme &theme = AppTheme::current();
    painter.fillRect(rect(), theme.card);
    painter.setPen(theme.border);
    if (m_edge == Qt::RightEdge)
      painter.drawLine(width() - 1, 0, width() - 1, height());
    else
      painter.drawLine(0, 0, width(), 0);
  }

private:
  Qt::Edge m_edge;
};

void clearKeyboardFocus() {
  if (QWidget *focused = QApplication::focusWidget())
    focused->clearFocus();
}

} // namespace

BodySlot::BodySlot(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
}

// The old body is deleted first, so `body` must not be the one already held. Null just empties the
// slot.
void BodySlot::setBody(QWidget *body) {
  delete m_body;
  m_body = body;
  if (m_body)
    m_layout->addWidget(m_body);
}

// Detaching the body from its parent keeps it alive when the shell around the slot is deleted. The
// caller then owns it, and must show it again, since setParent hides a widget.
QWidget *BodySlot::takeBody() {
  QWidget *body = m_body;
  if (body) {
    m_layout->removeWidget(body);
    body->setParent(nullptr);
  }
  m_body = nullptr;
  return body;
}

TabletSideItem::TabletSideItem(const QString &label, const QString &iconAsset,
                               std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_icon(iconAsset) {
  setText(label);
  setAccessibleName(label);
  setFont(appFont(15, 600));
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [onTap] {
    if (onTap)
      onTap();
  });
}

void TabletSideItem::setSelected(bool selected) {
  if (m_selected == selected)
    return;
  m_selected = selected;
  update();
}

// The height is the icon box of 22 with 10 above and below, 42 in all.
QSize TabletSideItem::sizeHint() const { return {160, 22 + 2 * 10}; }

void TabletSideItem::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  if (m_selected) {
    QColor fill = AppColors::blue(600);
    fill.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 14, 14);
  }
  // The label stays in the text colour: the accent does not read on the selected tint.
  const QRect box(12, (height() - 22) / 2, 22, 22);
  // Two units in on each side turn the 22 box into the 18 × 18 the icon is rendered at.
  painter.drawPixmap(box.adjusted(2, 2, -2, -2),
                     AppIcons::svg(m_icon, QSize(18, 18),
                                   m_selected ? theme.accentText : theme.onSurface));
  painter.setPen(theme.onSurface);
  painter.setFont(font());
  // QRect::right() is one less than the true edge: 33 + 1 + 10 starts the label at 44, which is 12
  // of margin, 22 of icon and 10 of gap.
  painter.drawText(rect().adjusted(box.right() + 1 + 10, 0, -12, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}

TabletShell::TabletShell(AppRouter &router, std::function<void()> newProject, QWidget *parent)
    : ShellFrame(parent), m_router(router), m_rail(new EdgedPanel(Qt::RightEdge)), m_slot(new BodySlot) {
  setObjectName("tabletShell");
  setAutoFillBackground(true);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  m_rail->setObjectName("tabletRail");
  m_rail->setFixedWidth(static_cast<int>(kRailWidth));
  auto *column = new QVBoxLayout(m_rail);
  column->setContentsMargins(18, 26, 18, 20);
  column->setSpacing(0);
  column->addSpacing(30);
  // Our logo is a square tile with its own colours: drawn as it is, centred in the 25 × 34 box.
  auto *logo = new QLabel;
  logo->setFixedSize(25, 34);
  logo->setAlignment(Qt::AlignCenter);
  logo->setPixmap(AppIcons::svg("assets/svgs/tavrin_logo.svg", QSize(25, 25)));
  logo->setAccessibleName("Tavrin");
  column->addWidget(logo, 0, Qt::AlignLeft);
  column->addSpacing(18);
  m_projects = new TabletSideItem("Projects", kProjectsIcon, [this] { m_router.go("/project"); });
  m_account = new TabletSideItem("Account", kProfileIcon, [this] { m_router.go("/profile"); });
  column->addWidget(m_projects);
  column->addSpacing(18);
  column->addWidget(m_account);
  column->addStretch(1);
  auto *fab = new QPushButton("New Project");
  fab->setObjectName("fab-projects");
  fab->setAccessibleName("New Project");
  fab->setProperty("variant", "primary");
  fab->setIcon(QIcon(AppIcons::material("add", 20, Qt::white)));
  fab->setFont(appFont(15, 600));
  fab->setMinimumHeight(48);
  fab->setCursor(Qt::PointingHandCursor);
  fab->setStyleSheet("QPushButton { border-radius: 14px; padding: 0 24px; }");
  // Without a command the button stays visible but disabled.
  fab->setEnabled(static_cast<bool>(newProject));
  connect(fab, &QPushButton::clicked, this, [newProject] {
    if (newProject)
      newProject();
  });
  m_newProject = fab;
  column->addWidget(fab);
  column->addSpacing(12);

  row->addWidget(m_rail);
  row->addWidget(m_slot, 1);
  connect(&m_router, &AppRouter::changed, this, &TabletShell::follow);
  // The signal reports only later changes, so the first state is read here, once the rail and its
  // items exist.
  follow();
}

void TabletShell::setBody(QWidget *body) {
  m_slot->setBody(body);
  follow();
}

void TabletShell::mousePressEvent(QMouseEvent *event) {
  // A tap on the rail's free space or around a full-window page drops the keyboard.
  clearKeyboardFocus();
  ShellFrame::mousePressEvent(event);
}

// Rail and selection are derived afresh from the router's location, so nothing here can drift from
// it. "/project/7/calculator" hides the rail, leaving the whole row to the body, and still marks
// Projects as selected.
void TabletShell::follow() {
  const QString location = m_router.current().location;
  m_rail->setVisible(!isFullWindowLocation(location));
  m_projects->setSelected(location.startsWith("/project"));
  m_account->setSelected(location.startsWith("/profile"));
}

MobileTab::MobileTab(const QString &label, const QString &iconAsset, QWidget *parent)
    : QAbstractButton(parent), m_icon(iconAsset) {
  setText(label);
  setAccessibleName(label);
  setCheckable(false);
  setFont(appFont(12, 600));
  setCursor(Qt::PointingHandCursor);
}

void MobileTab::setCurrent(bool current) {
  if (m_current == current)
    return;
  m_current = current;
  update();
}

// From the top: 6, the 24 icon, 6, one line of text, 6. A font 15 high gives 57.
QSize MobileTab::sizeHint() const { return {96, 6 + 24 + 6 + fontMetrics().height() + 6}; }

void MobileTab::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QColor tint = m_current ? theme.accentText : theme.secondaryText;
  const QRect icon((width() - 24) / 2, 6, 24, 24);
  painter.drawPixmap(icon, AppIcons::svg(m_icon, QSize(24, 24), tint));
  painter.setPen(tint);
  painter.setFont(font());
  // The icon's bottom() is 29, so + 7 puts the text at 36, in step with sizeHint's 6 + 24 + 6.
  painter.drawText(QRect(0, icon.bottom() + 7, width(), fontMetrics().height()), Qt::AlignCenter,
                   text());
}

MobileShell::MobileShell(AppRouter &router, QWidget *parent)
    : ShellFrame(parent), m_router(router), m_slot(new BodySlot), m_bar(new EdgedPanel(Qt::TopEdge)) {
  setObjectName("mobileShell");
  setAutoFillBackground(true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_slot, 1);

  m_bar->setObjectName("mobileBottomBar");
  auto *row = new QHBoxLayout(m_bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_tabs[0] = new MobileTab("Projects", kProjectsIcon);
  m_tabs[1] = new MobileTab("Profile", kProfileIcon);
  for (int index : {0, 1}) {
    row->addWidget(m_tabs[index], 1);
    connect(m_tabs[index], &QAbstractButton::clicked, this, [this, index] { tapTab(index); });
  }
  column->addWidget(m_bar);
  connect(&m_router, &AppRouter::changed, this, &MobileShell::follow);
  follow();
}

void MobileShell::setBody(QWidget *body) {
  m_slot->setBody(body);
  follow();
}

// The tab is marked before the router is asked, so it changes at once; when the router reports a
// change, follow sets the index again from the actual location.
void MobileShell::tapTab(int index) {
  // The index stands for the whole area, so on a page deeper inside Projects a tap on that tab
  // stays on the page.
  if (index == m_index)
    return;
  m_index = index;
  showIndex();
  m_router.go(index == 0 ? "/project" : "/profile");
}

void MobileShell::follow() {
  const QString location = m_router.current().location;
  // Whatever is not under "/profile" counts as Projects, so one of the tabs is current at all
  // times.
  m_index = location.startsWith("/profile") ? 1 : 0;
  m_bar->setVisible(!isCalculatorRoute(location));
  showIndex();
}

void MobileShell::showIndex() {
  for (int index : {0, 1})
    m_tabs[index]->setCurrent(index == m_index);
}

TouchShellFrame::TouchShellFrame(AppRouter &router, std::function<void(QWidget *)> newProject,
                                 QWidget *parent)
    : ShellFrame(parent), m_router(router), m_newProject(std::move(newProject)),
      m_layout(new QVBoxLayout(this)) {
  setObjectName("touchShell");
  m_layout->setContentsMargins(0, 0, 0, 0);
}

// Before a shell exists the body is kept here as pending, and a newer one replaces and deletes it.
// Once there is a shell, bodies go straight to it.
void TouchShellFrame::setBody(QWidget *body) {
  if (!m_shell) {
    delete m_pending;
    m_pending = body;
    if (m_pending) {
      // Being a child, the pending body is deleted with this frame if no shell ever takes it;
      // hidden, it does not show outside the layout meanwhile.
      m_pending->setParent(this);
      m_pending->hide();
    }
    choose();
    return;
  }
  m_shell->setBody(body);
}

// By the time the frame is shown it may have been placed inside a scope that setBody could not
// find earlier.
void TouchShellFrame::showEvent(QShowEvent *event) {
  ShellFrame::showEvent(event);
  choose();
}

// Creates or swaps the shell for the scope's form factor. It may run many times, from setBody,
// from showEvent and as the callback given to followLayoutScope, and does nothing while the right
// shell is already there.
void TouchShellFrame::choose() {
  LayoutSpecScope *scope = followLayoutScope(this, m_scope, [this] { choose(); });
  // Outside a scope (not placed yet) the form is unknown: the body waits.
  if (!scope)
    return;
  const bool phone = scope->screenLayout().formFactor == DeviceFormFactor::phone;
  // Both sides say "phone": a MobileShell on a phone compares true with true, a TabletShell
  // elsewhere false with false, and either is kept.
  if (m_shell && (qobject_cast<MobileShell *>(m_shell) != nullptr) == phone)
    return;
  // The body comes from m_pending for the first shell and from the old shell after that. It must
  // be out of the old shell before the deletion below, which would take it along.
  QWidget *body = m_pending;
  m_pending = nullptr;
  if (auto *tablet = qobject_cast<TabletShell *>(m_shell))
    body = tablet->takeBody();
  else if (auto *mobile = qobject_cast<MobileShell *>(m_shell))
    body = mobile->takeBody();
  if (m_shell) {
    // deleteLater leaves the old shell alive until the event loop runs again, so it is hidden now
    // to give up its place to the new one.
    m_shell->hide();
    m_shell->deleteLater();
  }
  if (phone)
    m_shell = new MobileShell(m_router);
  else
    m_shell = new TabletShell(m_router, m_newProject ? std::function<void()>([this] {
      m_newProject(this);
    })
                                                     : std::function<void()>());
  m_layout->addWidget(m_shell);
  m_shell->setBody(body);
  // The body was hidden, either while pending or by takeBody, and would stay so inside the new
  // shell.
  if (body)
    body->show();
}

// The returned command keeps a reference to `screens`, so the registry must outlive it. An empty
// function tells the caller that there is nothing to open.
std::function<void(QWidget *)> newProjectCommand(const ScreenRegistry &screens,
                                                 const RouteContext &context) {
  if (!screens.contains("CreateProjectSheetView"))
    return {};
  // Path parameters and the extra object belong to the page that was routed, so the sheet gets
  // neither; location, container and router are kept.
  const RouteContext sheetContext{context.location, {}, {}, context.container, context.router};
  return [&screens, sheetContext](QWidget *from) {
    // If the factory fails, build returns the error page, so the modal still has something to
    // show; its back action is empty here.
    QWidget *sheet = screens.build("CreateProjectSheetView", sheetContext, {});
    if (QWidget *window = from->window())
      sheet->setMaximumHeight(static_cast<int>(window->height() * kNewProjectHeightShare));
    ModalOptions options;
    options.isScrollControlled = true;
    Methods::openAdaptiveModal(from, sheet, std::move(options));
  };
}

} // namespace tavrin
