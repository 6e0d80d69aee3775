#include "real_app.h"

#include "accounts/model/app_user.h"
#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "cloud/cloud_app.h"
#include "host/root_window.h"
#include "projects/ui/project_screen_desktop.h"
#include "test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTest>

#include <stdexcept>

namespace tavrin::test {

RealApp::RealApp(const QString &dataDirectory, QStringList arguments, TargetPlatform platform)
    : m_dataDirectory(dataDirectory), m_arguments(std::move(arguments)), m_platform(platform) {
  if (m_dataDirectory.isEmpty()) {
    m_temporary = std::make_unique<QTemporaryDir>();
    if (!m_temporary->isValid())
      throw std::runtime_error("No temporary data folder");
    m_dataDirectory = m_temporary->path();
  }
  start();
}

RealApp::~RealApp() {
  m_host.reset();
  settle(); // deferred deletes of the closed window run while their objects' owners live
}

void RealApp::start() {
  HostEnvironment environment;
  environment.dataDirectory = m_dataDirectory;
  environment.settingsFile = QDir(m_dataDirectory).filePath("settings.ini");
  environment.passwordCost = PasswordCost::minimum();
  environment.targetPlatform = m_platform;
  m_host = std::make_unique<TavrinHost>(m_arguments, environment);
}

void RealApp::restart() {
  m_host.reset();
  settle();
  start();
}

AppContainer &RealApp::container() { return m_host->container(); }
RootWindow &RealApp::window() { return m_host->window(); }
AppRouter &RealApp::router() { return container().get<AppRouter>(); }

QString RealApp::signUp(const QString &email, const QString &password) {
  return signInWith(true, email, password);
}

QString RealApp::signIn(const QString &email, const QString &password) {
  return signInWith(false, email, password);
}

QString RealApp::signInWith(bool newAccount, const QString &email, const QString &password) {
  CloudAuth &auth = container().get<CloudApp>().auth();
  if (newAccount)
    runTask(auth.signUp(email, password));
  else
    runTask(auth.signIn(email, password));
  return awaitProjectsScreen();
}

QString RealApp::awaitProjectsScreen() {
  auto &controller = container().get<AuthController>();
  auto &record = container().get<AppUserNotifier>();
  // The frame shows once the user's record is loaded; until then the guard may show the splash.
  const bool shown = pumpUntil([&] {
    return controller.state().status == AuthenticationState::Status::authenticated &&
           !controller.busy() && record.value().has_value() &&
           findShown<ProjectScreenView>() != nullptr;
  });
  if (!shown)
    throw std::runtime_error("The projects screen did not show after signing in");
  return controller.cloudUserId().value_or(QString());
}

QWidget *RealApp::findWidget(const QString &name, const QMetaObject *type) const {
  // This application's windows only: its own, and the menus and dialogs opened over it. Another
  // application running beside it in the process (a second device) has its own.
  const QWidget *own = &m_host->window();
  const auto ours = [own](const QWidget *top) {
    for (; top; top = top->parentWidget())
      if (top == own)
        return true;
    return false;
  };
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || !ours(top))
      continue;
    QList<QWidget *> candidates = top->findChildren<QWidget *>();
    candidates.prepend(top);
    for (QWidget *widget : candidates) {
      if (!widget->isVisible() || !type || !widget->metaObject()->inherits(type))
        continue;
      if (name.isEmpty() || widget->objectName() == name || widget->accessibleName() == name)
        return widget;
    }
  }
  return nullptr;
}

bool RealApp::pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds bound) {
  return waitUntil(done, bound);
}

void RealApp::settle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

QPoint RealApp::pointOver(QWidget *widget, QPoint at) {
  if (!widget)
    throw std::invalid_argument("No widget to click");
  if (at == QPoint(-1, -1))
    at = widget->rect().center();
  // Through the window, so the press lands on whatever is on top there, once the widget is what
  // lies there and no animation is carrying it (a screen sliding in moves it between the press and
  // the release).
  QWidget *top = widget->window();
  QPointer<QWidget> target(widget);
  const auto carried = [&] {
    for (auto *animation : top->findChildren<QVariantAnimation *>()) {
      // A property animation moves its target; another one the widget that owns it (a sheet
      // sliding to a stop).
      auto *property = qobject_cast<QPropertyAnimation *>(animation);
      auto *moved =
          qobject_cast<QWidget *>(property ? property->targetObject() : animation->parent());
      if (animation->state() == QAbstractAnimation::Running && moved &&
          (moved == target || moved->isAncestorOf(target)))
        return true;
    }
    return false;
  };
  const auto underPointer = [&] {
    QWidget *there = top->childAt(target->mapTo(top, at));
    return (there == target || target->isAncestorOf(there)) && !carried();
  };
  // A click on a window that does not have the keyboard gives it the keyboard, as a window
  // manager does.
  if (QGuiApplication::focusWindow() != top->windowHandle())
    top->activateWindow();
  // The pointer comes over the widget first, as a real one does. Events still queued (a layout
  // that a change of content asked for) and those the move runs (hover effects) may move the
  // widget: the press goes once it lies under the pointer after the move, a bounded wait.
  const QDeadlineTimer bound(scaled(std::chrono::seconds(5)));
  QPoint inTop;
  for (;;) {
    pumpUntil([&] { return !target || underPointer(); }, std::chrono::seconds(5));
    if (!target)
      throw std::invalid_argument("The widget to click went away");
    inTop = target->mapTo(top, at);
    QTest::mouseMove(top->windowHandle(), inTop);
    if (!target)
      throw std::invalid_argument("The widget to click went away");
    if ((target->mapTo(top, at) == inTop && underPointer()) || bound.hasExpired())
      break;
  }
  // A widget hidden meanwhile (its screen covered by the next) is not what the press would reach.
  if (!target->isVisible())
    throw std::invalid_argument("The widget to click was hidden");
  return inTop;
}

void RealApp::click(QWidget *widget, QPoint at, Qt::MouseButton button) {
  const QPoint inTop = pointOver(widget, at);
  QTest::mouseClick(widget->window()->windowHandle(), button, {}, inTop);
}

void RealApp::tap(QWidget *widget, QPoint at) { press(widget, at, kTapHold); }

void RealApp::longPress(QWidget *widget, QPoint at) { press(widget, at, kLongPressHold); }

void RealApp::press(QWidget *widget, QPoint at, std::chrono::milliseconds hold) {
  const QPoint inTop = pointOver(widget, at);
  // The window, not the widget, takes the release: the widget may be gone by then.
  QPointer<QWindow> window(widget->window()->windowHandle());
  QTest::mousePress(window, Qt::LeftButton, {}, inTop);
  QTest::qWait(int(hold.count()));
  if (!window)
    throw std::invalid_argument("The window tapped closed under the finger");
  QTest::mouseRelease(window, Qt::LeftButton, {}, inTop);
}

void RealApp::clickShown(const std::function<QWidget *()> &find) {
  QWidget *target = nullptr;
  if (!pumpUntil([&] { return (target = find()) != nullptr; }))
    throw std::invalid_argument("Nothing to click showed");
  click(target);
}

void RealApp::type(const QString &text, Pace pace, bool enter) {
  const auto key = [pace](Qt::Key code, const QString &character) {
    QWindow *window = QGuiApplication::focusWindow();
    if (!window)
      throw std::invalid_argument("No window has the keyboard");
    // Not QTest's key clicks: they run the event loop after every key.
    qt_handleKeyEvent(window, QEvent::KeyPress, code, Qt::NoModifier, character);
    qt_handleKeyEvent(window, QEvent::KeyRelease, code, Qt::NoModifier, character);
    if (pace == Pace::normal)
      settle();
    else if (pace == Pace::person)
      QTest::qWait(int(kPersonKeyGap.count()));
  };
  for (const QChar c : text) {
    if (c == '\b') {
      key(Qt::Key_Backspace, {});
      continue;
    }
    if (c == '\t') {
      key(Qt::Key_Tab, {});
      continue;
    }
    const QChar upper = c.toUpper();
    key(upper.unicode() < 0x80 ? Qt::Key(upper.unicode()) : Qt::Key_unknown, QString(c));
  }
  if (enter)
    key(Qt::Key_Return, "\r");
}

} // namespace tavrin::test
