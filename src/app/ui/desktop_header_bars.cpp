/*
 * Provides the header bars above the desktop projects and canvas screens, with their popup menus.
 * Menus are QMenu objects filled with custom row widgets, and a chosen row closes its menu and
 * triggers its action, which runs the callback given by the button. The projects bar holds the
 * account menu and an update button shown according to the version gate; the canvas bar holds the
 * logo menu, undo and redo, and slots refilled for each new project. Colours are taken from the
 * current theme inside followTheme callbacks or at paint time, so the bars can be restyled without
 * being rebuilt.
 */
#include "app/ui/desktop_header_bars.h"

#include "app/model/app_container.h"
#include "app/model/app_environment.h"
#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/model/authentication_state.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/desktop_update_service.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tavrin {
namespace {

constexpr int kMenuWidth = 292;
constexpr int kMenuRowHeight = 48;

// Draws a menu row's icon in the current theme; none for no icon.
using IconPainter = std::function<QPixmap()>;

// A label showing what `paint` draws, redrawn after every theme change.
QLabel *themedIcon(const IconPainter &paint) {
  auto *icon = new QLabel;
  followTheme(icon, [icon, paint] { icon->setPixmap(paint()); });
  return icon;
}

// A menu entry drawn as a row: optional leading icon, the text, optional trailing icon.
class MenuRow : public QWidget {
public:
  // The row is the widget of a QWidgetAction, so QMenu does not draw it or handle clicks on it.
  // Height, cursor, hover colour and press are therefore set up here. An empty painter leaves out
  // the icon on that side.
  MenuRow(QMenu *menu, QWidgetAction *action, const QString &text, const IconPainter &leading,
          const IconPainter &trailing)
      : m_menu(menu), m_action(action) {
    setObjectName("menuRow");
    setFixedHeight(kMenuRowHeight);
    setCursor(Qt::PointingHandCursor);
    makeAccessiblePress(
        this, text, [this] { choose(); }, QAccessible::MenuItem);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 16, 0);
    row->setSpacing(12);
    if (leading)
      row->addWidget(themedIcon(leading));
    auto *label = new QLabel(text);
    label->setFont(appFont(14, 500));
    row->addWidget(label, 1);
    if (trailing)
      row->addWidget(themedIcon(trailing));
  }

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Releasing the mouse outside the row cancels the press, as with an ordinary button.
    if (!rect().contains(event->position().toPoint()))
      return;
    choose();
  }
  void enterEvent(QEnterEvent *) override { setBackground(true); }
  void leaveEvent(QEvent *) override { setBackground(false); }

private:
  // A press on a custom widget does not close the menu by itself. It is closed before the action
  // is triggered, so a dialog opened by the callback does not appear while the popup is still up.
  void choose() {
    m_menu->close();
    m_action->trigger();
  }
  // The colour is read at each enter and leave, so it follows the theme without a subscription.
  // Whether it is painted depends on autoFillBackground alone.
  void setBackground(bool hovered) {
    setAutoFillBackground(hovered);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::current().border);
    setPalette(palette);
  }
  QMenu *m_menu;
  QWidgetAction *m_action;
};

QWidgetAction *addRow(QMenu *menu, const QString &text, const IconPainter &leading,
                      const IconPainter &trailing, std::function<void()> onChosen) {
  // The menu owns the action, and setDefaultWidget() gives the row to the action, so deleting the
  // menu frees all of it.
  auto *action = new QWidgetAction(menu);
  action->setText(text);
  action->setDefaultWidget(new MenuRow(menu, action, text, leading, trailing));
  QObject::connect(action, &QAction::triggered, menu, [onChosen] { onChosen(); });
  menu->addAction(action);
  return action;
}

QMenu *popupMenu(QWidget *owner, const QString &name) {
  auto *menu = new QMenu(owner);
  menu->setObjectName(name);
  menu->setFixedWidth(kMenuWidth);
  return menu;
}

QPixmap dropArrow() {
  return AppIcons::material("arrow_drop_down", 20, AppTheme::current().onSurface);
}

// The button's face: a picture, a gap and the drop-down arrow.
QIcon buttonFace(const QPixmap &picture, int gap) {
  const QPixmap arrow = dropArrow();
  // The arrow takes 20 by 20 at the right edge. A 32 by 32 picture with a gap of 4 gives a face of
  // 56 by 32, with the arrow at x 36 and y 6.
  const QSize logical(int(picture.deviceIndependentSize().width()) + gap + 20,
                      std::max(int(picture.deviceIndependentSize().height()), 20));
  // The pixmap is allocated in device pixels and then given the picture's ratio, which lets the
  // painter below work in logical units. At a ratio of 2, a face of 56 by 32 is backed by 112 by
  // 64 pixels and stays sharp.
  QPixmap face(logical * picture.devicePixelRatio());
  face.setDevicePixelRatio(picture.devicePixelRatio());
  face.fill(Qt::transparent);
  QPainter painter(&face);
  painter.drawPixmap(QPointF(0, (logical.height() - picture.deviceIndependentSize().height()) / 2),
                     picture);
  painter.drawPixmap(QPointF(logical.width() - 20, (logical.height() - 20) / 2.0), arrow);
  return QIcon(face);
}

void setFace(QToolButton *button, const QPixmap &picture, int gap) {
  // The picture is captured once, while the arrow is drawn again in the theme's colour each time
  // the face is composed.
  followTheme(button, [button, picture, gap] {
    const QIcon face = buttonFace(picture, gap);
    button->setIcon(face);
    // The icon's size is divided by the ratio to get back to logical units, so 112 by 64 at a
    // ratio of 2 becomes 56 by 32. The fixed size is used only if the icon reports none.
    button->setIconSize(face.availableSizes().value(0, QSize(48, 26)) / picture.devicePixelRatio());
  });
  // The accessible name is copied from the tooltip, so setToolTip() must be called before
  // setFace().
  button->setAccessibleName(button->toolTip());
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0; }");
}

// Pops `menu` at `offset` from the button's top-left instead of under it.
void popAt(QToolButton *button, QMenu *menu, QPoint offset) {
  // Has to come after setFace(), which sets another popup mode. The menu is not attached to the
  // button; the click signal opens it, and that is what allows a free choice of position.
  button->setPopupMode(QToolButton::DelayedPopup);
  QObject::connect(button, &QToolButton::clicked, menu,
                   [button, menu, offset] { menu->popup(button->mapToGlobal(offset)); });
}

QString logoutMessage(const QString &email) {
  return "This will sign you out of\n" + email + ". You can log in again any time.";
}

// Decides by the layout around the widget at the time of the call, so a dialog opened after a
// resize gets the insets that fit then.
bool isDesktop(const QWidget *widget) {
  return layoutAround(widget).formFactor == DeviceFormFactor::desktop;
}

} // namespace

LogoMenuButton::LogoMenuButton(std::function<void(CanvasLogoMenuItem)> onSelected, QWidget *parent)
    : QToolButton(parent) {
  setObjectName("logoMenuButton");
  setToolTip("Menu");
  setFace(this, AppIcons::svg("assets/svgs/tavrin_logo.svg", QSize(32, 32)), 4);
  QMenu *menu = popupMenu(this, "logoMenu");
  const IconPainter chevron = [] {
    return AppIcons::material("chevron_right", 20, AppTheme::current().onSurface);
  };
  // The helper captures by reference but is used only inside this constructor. The callback it
  // stores holds its own copies of `onSelected` and the item, and `onSelected` must not be empty,
  // since it is called without a check.
  const auto entry = [&](const QString &text, CanvasLogoMenuItem item) {
    addRow(menu, text, {}, chevron, [onSelected, item] { onSelected(item); });
  };
  entry("File", CanvasLogoMenuItem::file);
  entry("Edit", CanvasLogoMenuItem::edit);
  entry("View", CanvasLogoMenuItem::view);
  menu->addSeparator();
  entry("Help and Account", CanvasLogoMenuItem::helpAndAccount);
  popAt(this, menu, QPoint(8, 40));
}

ProfileMenuButton::ProfileMenuButton(AppContainer &container, AppRouter &router, QWidget *parent)
    : QToolButton(parent), m_container(container), m_router(router),
      m_auth(container.get<AuthStateSource>()) {
  setObjectName("profileMenuButton");
  setToolTip("Account");
  setFace(this, AppIcons::svg("assets/svgs/profile/background_profile.svg", QSize(26, 26)), 8);
  QMenu *menu = popupMenu(this, "profileMenu");
  // The header is rebuilt as the menu opens, so it shows the user of that moment.
  auto *header = new QWidgetAction(menu);
  // The card becomes the widget of the first menu action. It is not a MenuRow, so a press on it
  // triggers no callback.
  auto *card = new QWidget;
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(16, 20, 16, 10);
  column->setSpacing(10);
  auto *avatar = new QLabel;
  avatar->setPixmap(AppIcons::svg("assets/svgs/profile/background_profile.svg", QSize(50, 50)));
  auto *name = new QLabel;
  name->setObjectName("profileName");
  name->setFont(appFont(16, 700));
  auto *email = new QLabel;
  email->setObjectName("profileEmail");
  email->setFont(appFont(13));
  followTheme(email, [email] {
    email->setStyleSheet(QString("color: %1;").arg(AppTheme::current().secondaryText.name()));
  });
  for (QLabel *label : {avatar, name, email}) {
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
  }
  header->setDefaultWidget(card);
  menu->addAction(header);
  connect(menu, &QMenu::aboutToShow, this, [this, name, email] {
    name->setText(userName());
    email->setText(userEmail());
  });
  const auto themed = [](const char *asset) -> IconPainter {
    // Only the pointer to the path is captured, so the argument must outlive the menu. The string
    // literals passed below do.
    return [asset] { return AppIcons::svg(asset, QSize(20, 20), AppTheme::current().onSurface); };
  };
  addRow(menu, "Settings", themed("assets/svgs/setting_slider.svg"), {},
         [this] { openAccountDialog(); });
  menu->addSeparator();
  addRow(menu, "Log out", themed("assets/svgs/shared/logout.svg"), {}, [this] { confirmLogout(); });
  popAt(this, menu, QPoint(5, 40));
}

QString ProfileMenuButton::userName() const {
  const AuthenticationState state = m_auth.authenticationState();
  // A name made only of spaces counts as missing, but a usable name is returned as stored, without
  // trimming.
  if (state.user && state.user->displayName && !state.user->displayName->trimmed().isEmpty())
    return *state.user->displayName;
  return "Tavrin user";
}

QString ProfileMenuButton::userEmail() const {
  const AuthenticationState state = m_auth.authenticationState();
  if (state.user && !state.user->email.isEmpty())
    return state.user->email;
  return kPlaceholderEmail;
}

void ProfileMenuButton::openAccountDialog() {
  // The registry is optional and may not know this screen. In either case the menu entry does
  // nothing.
  const ScreenRegistry *screens = m_container.find<ScreenRegistry>();
  if (!screens || !screens->contains("AccountSettingDesktop"))
    return;
  // The route's extra object is the initial tab.
  const RouteContext context{m_router.current().location, {}, std::any(0), &m_container, &m_router};
  QWidget *settings = screens->build("AccountSettingDesktop", context, [] {});
  ModalOptions options;
  // The wide side insets are for the desktop layout only. Other layouts keep the default options,
  // as these insets alone would take 700 pixels of the width.
  if (isDesktop(this))
    options.insetPadding = QMarginsF(350, 50, 350, 50);
  Methods::openAdaptiveModal(this, settings, std::move(options));
}

// The email in the message is read when the dialog opens, not when the menu was built.
void ProfileMenuButton::confirmLogout() {
  AuthStateSource &auth = m_auth;
  ModalOptions options;
  if (isDesktop(this))
    options.insetPadding = QMarginsF(494, 0, 494, 0);
  // The fields of Content are given by position: icon, title, message, confirm label, cancel
  // label. The work captures the authentication source and not the button, so logging out does not
  // depend on this header still existing.
  showConfirmedWork(
      this,
      {"assets/svgs/shared/logout.svg", "Log out", logoutMessage(userEmail()), "Yes, log out",
       "No, go back"},
      [&auth] { return auth.logOut(); }, "Logout failed: ", std::move(options));
}

CanvasProjectTitle::CanvasProjectTitle(const Project &project, bool completed, QWidget *parent)
    : QWidget(parent) {
  setObjectName("canvasProjectTitle");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto *icon = new QLabel;
  followTheme(icon, [icon] {
    icon->setPixmap(AppIcons::svg("assets/svgs/project/document.svg", QSize(20, 20),
                                  AppTheme::current().onSurface));
  });
  auto *name = new QLabel;
  name->setObjectName("projectName");
  name->setFont(appFont(16, 700));
  // The font must be set before this line, since the text is measured with it. Names wider than
  // 260 pixels end in an ellipsis, and the same limit on the label keeps the title from pushing
  // the rest of the bar aside.
  name->setText(QFontMetrics(name->font()).elidedText(project.name, Qt::ElideRight, 260));
  name->setMaximumWidth(260);
  auto *chip = new QLabel(completed ? "Completed" : "In progress");
  chip->setObjectName("statusChip");
  chip->setFont(appFont(12, 600));
  // `completed` is copied when the title is made. A change of status is shown by making a new
  // title, which setProject() does.
  followTheme(chip, [chip, completed] {
    // The status hue, shaded to read on its own tint in either theme.
    const bool dark = AppTheme::current().isDark;
    const QColor status =
        completed ? AppColors::blue(dark ? 300 : 700) : AppColors::amber(dark ? 400 : 800);
    QColor chipFill = completed ? AppColors::blue(500) : AppColors::amber(600);
    // The 18 percent opacity survives only because the colour is written as HexArgb below; the
    // plain name() leaves the alpha out.
    chipFill.setAlphaF(0.18);
    chip->setStyleSheet(
        QString("color: %1; background: %2; border-radius: 11px; padding: 4px 10px;")
            .arg(status.name(), chipFill.name(QColor::HexArgb)));
  });
  row->addWidget(icon);
  row->addSpacing(6);
  row->addWidget(name);
  row->addSpacing(8);
  row->addWidget(chip);
}

DesktopHeaderBar::DesktopHeaderBar(QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)) {
  m_row->setContentsMargins(16, 16, 16, 8);
  m_row->setSpacing(0);
}

void DesktopHeaderBar::placeSearchField(QWidget *field) {
  // Adding a field that is already in this bar would take it out and append it again, so the call
  // stops here and can be repeated freely.
  if (field->parentWidget() == this)
    return;
  m_row->addWidget(field);
  // A widget becomes invisible when its parent changes, so a field taken over from elsewhere has
  // to be shown again.
  field->show();
}

void DesktopHeaderBar::paintEvent(QPaintEvent *) {
  // The colour is looked up at each paint, so a repaint is enough to bring in a new theme.
  QPainter(this).fillRect(rect(), AppTheme::current().surface);
}

ProjectsHeaderBar::ProjectsHeaderBar(AppContainer &container, AppRouter &router, QWidget *parent)
    : DesktopHeaderBar(parent), m_profile(new ProfileMenuButton(container, router)),
      m_updateSlot(new QWidget), m_update(new PrimaryButton("Update")),
      m_config(container.find<AppConfigProvider>()),
      m_updater(container.find<DesktopUpdateService>()) {
  row()->addWidget(m_profile);
  row()->addStretch(1);
  // The button sits in a slot that carries the 12 pixel margin on its right. Hiding the slot
  // removes the margin together with the button.
  auto *slot = new QHBoxLayout(m_updateSlot);
  slot->setContentsMargins(0, 0, 12, 0);
  m_update->setObjectName("updateButton");
  m_update->setFixedHeight(44);
  connect(m_update, &QPushButton::clicked, this, [this] { onUpdatePressed(); });
  slot->addWidget(m_update);
  m_updateSlot->hide();
  row()->addWidget(m_updateSlot);
  // Errors the service reports by signal are shown here whether or not this bar started the
  // update. Blank messages are dropped.
  if (m_updater)
    connect(m_updater, &DesktopUpdateService::errorReported, this, [this](const QString &message) {
      if (!message.trimmed().isEmpty())
        Methods::showSnackbar(this, "Update failed: " + message, QColor::fromRgba(kErrorColor));
    });
  // The gate is computed only when both the configuration and the updater exist. Otherwise nothing
  // here reveals the update button. Each invalidation of the configuration computes the gate
  // again.
  if (m_config && m_updater) {
    connect(m_config, &AppConfigProvider::invalidated, this, [this] { refreshVersionGate(); });
    refreshVersionGate();
  }
}

// Keeps the whole result, because onUpdatePressed() later takes the URL from it. Only the two
// desktop kinds show the button, so any other kind hides it again.
void ProjectsHeaderBar::setVersionGate(const VersionGateResult &gate) {
  m_gate = gate;
  m_updateSlot->setVisible(gate.kind == UpdateGateKind::desktopOptional ||
                           gate.kind == UpdateGateKind::desktopForce);
}

// On failure the previous gate and the button's visibility stay as they were, and the error goes
// to the log only. The OwnerGone branch is empty on purpose: the coroutine must end there without
// touching the bar.
QCoro::Task<void> ProjectsHeaderBar::refreshVersionGate() {
  try {
    const VersionGateResult gate =
        co_await m_tasks.guard(computeVersionGate(*m_config, PackageInfo::current().version));
    setVersionGate(gate);
  } catch (const OwnerGone &) {
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[ProjectsHeaderBar] version gate failed: " +
                                      QString::fromUtf8(error.what());
  }
}

QCoro::Task<void> ProjectsHeaderBar::onUpdatePressed() {
  // The URL is copied before the wait, so a gate that changes meanwhile does not affect the update
  // already started.
  QPointer<DesktopUpdateService> updater = m_updater;
  const QString url = m_gate.url;
  // The catch blocks only record the message. The one snackbar is shown after them, and OwnerGone
  // returns before that point because it needs `this`.
  std::optional<QString> failure;
  try {
    // A missing service takes the same path as an unexpected error: it is logged, and the user
    // sees the general text.
    if (!updater)
      throw std::logic_error("No update service");
    co_await m_tasks.guard(updater->triggerUpdate(url));
  } catch (const OwnerGone &) {
    co_return;
  } catch (const DesktopUpdateServiceException &error) {
    qCWarning(lcApp).noquote() << "[ProjectsHeaderBar] desktop update action failed: " +
                                      error.message;
    failure = error.message;
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[ProjectsHeaderBar] desktop update action failed: " +
                                      QString::fromUtf8(error.what());
    failure = "Update failed. Please try again later.";
  }
  if (failure)
    Methods::showSnackbar(this, *failure, QColor::fromRgba(kErrorColor));
  else
    Methods::showSnackbar(this, "Update check started.");
}

CanvasHeaderBar::CanvasHeaderBar(std::function<void(CanvasLogoMenuItem)> onLogoMenu,
                                 CanvasCommands *canvas, std::function<void()> undo,
                                 std::function<void()> redo, QWidget *parent)
    : DesktopHeaderBar(parent), m_canvas(canvas), m_undo(new QToolButton), m_redo(new QToolButton),
      m_menuSlot(new QWidget), m_titleSlot(new QWidget) {
  row()->addWidget(new LogoMenuButton(std::move(onLogoMenu)));
  row()->addSpacing(24);
  m_undo->setObjectName("undoButton");
  m_redo->setObjectName("redoButton");
  m_undo->setAccessibleName("Undo");
  m_redo->setAccessibleName("Redo");
  row()->addWidget(m_undo);
  row()->addSpacing(20);
  row()->addWidget(m_redo);
  row()->addSpacing(16);
  row()->addWidget(m_menuSlot);
  row()->addStretch(1);
  // The slots get their layouts here, before any project is set, because setProject() uses
  // layout() without a check. The stretches on both sides of the title slot centre it in the space
  // the left group leaves free.
  for (QWidget *slot : {m_menuSlot, m_titleSlot})
    (new QHBoxLayout(slot))->setContentsMargins(0, 0, 0, 0);
  row()->addWidget(m_titleSlot);
  row()->addStretch(1);
  // Each button gets its own copy of its command. The commands are called without a check, so
  // neither may be empty.
  for (auto [button, command] : {std::pair{m_undo, undo}, std::pair{m_redo, redo}}) {
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    connect(button, &QToolButton::clicked, this, [command] { command(); });
  }
  if (m_canvas)
    connect(m_canvas, &CanvasCommands::changed, this, &CanvasHeaderBar::refreshUndoRedo);
  followTheme(this, [this] { refreshUndoRedo(); });
}

void CanvasHeaderBar::setProjectMenuFactory(std::function<QWidget *(const Project &)> factory) {
  m_projectMenu = std::move(factory);
  // Forgetting the project makes the next setProject() call rebuild the menu with the new factory,
  // even for an unchanged project. The factory change alone redraws nothing.
  m_project.reset();
}

// Rebuilt for a changed project only: the shell calls this on every change of the canvas, and
// an open menu belongs to its button.
void CanvasHeaderBar::setProject(const std::optional<Project> &project) {
  if (project == m_project)
    return;
  m_project = project;
  // Only direct children are deleted, since each of them deletes its own descendants. A recursive
  // search would list those too and delete them twice.
  for (QWidget *slot : {m_menuSlot, m_titleSlot})
    qDeleteAll(slot->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
  // Without a project or a factory the empty slot is hidden, so that it takes no room in the row.
  m_menuSlot->setVisible(project && m_projectMenu);
  if (!project)
    return;
  if (m_projectMenu) {
    m_menu = m_projectMenu(*project);
    m_menuSlot->layout()->addWidget(m_menu);
    // A child added to a parent that is already visible stays hidden until it is shown, which also
    // applies to the title below.
    m_menu->show();
  }
  auto *title = new CanvasProjectTitle(*project, project->status == ProjectStatus::completed);
  m_titleSlot->layout()->addWidget(title);
  title->show();
}

void CanvasHeaderBar::refreshUndoRedo() {
  const AppTheme &theme = AppTheme::current();
  // One flag sets the enabled state, the cursor and the icon's tint, so the three cannot disagree.
  const auto paint = [&](QToolButton *button, const char *asset, bool enabled) {
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setIcon(
        AppIcons::svg(asset, QSize(24, 24), enabled ? theme.onSurface : theme.disabledIcon));
  };
  // Without a canvas both buttons are disabled. The test for null also guards the call behind it.
  paint(m_undo, "assets/svgs/canvas/undo.svg", m_canvas && m_canvas->canUndo());
  paint(m_redo, "assets/svgs/canvas/redo.svg", m_canvas && m_canvas->canRedo());
}

} // namespace tavrin
