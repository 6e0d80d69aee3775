// Screens by name: each feature registers the factories of its screens and frames, and the
// router view builds them for routed entries. A missing or failing factory, or a navigation
// that passed the wrong kind of object, gives the error page, never a crash.
#pragma once

#include "app/model/route_table.h"

#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <map>

namespace tavrin {

class AppContainer;
class AppRouter;

struct RouteContext {
  QString location;
  std::map<QString, QString> params; // path parameters
  std::any extra;                    // what the navigation passed
  AppContainer *container = nullptr; // the application's container
  AppRouter *router = nullptr;

  // Where a screen finds its services: the signed-in user's scope while someone is signed in,
  // else the application's container (a scope finds the application's services too). Throws
  // std::logic_error without a container.
  AppContainer &scope() const;
};

// A frame around routed bodies (the authentication flow's or the application's).
class ShellFrame : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  // Shows `body` (taking it) in place of the previous one, which is deleted.
  virtual void setBody(QWidget *body) = 0;
};

// The frame without decoration: the body fills it.
class PlainShellFrame : public ShellFrame {
  Q_OBJECT
public:
  explicit PlainShellFrame(QWidget *parent = nullptr);
  void setBody(QWidget *body) override;

private:
  QWidget *m_body = nullptr;
};

class ScreenRegistry {
public:
  // Each returns a new widget without parent, or throws.
  using ScreenFactory = std::function<QWidget *(const RouteContext &)>;
  using ShellFactory = std::function<ShellFrame *(const RouteContext &)>;

  void add(const QString &screen, ScreenFactory factory);
  void addShell(RouteShell shell, ShellFactory factory);
  bool contains(const QString &screen) const { return m_screens.count(screen) > 0; }

  // The screen, or the error page when it cannot be built. `onBack` is the error page's action.
  QWidget *build(const QString &screen, const RouteContext &context,
                 const std::function<void()> &onBack) const;
  // The frame for `shell`; a plain frame when none is registered or the factory fails.
  ShellFrame *buildShell(RouteShell shell, const RouteContext &context) const;

private:
  std::map<QString, ScreenFactory> m_screens;
  std::map<RouteShell, ShellFactory> m_shells;
};

// A centred error icon, the message (wrapped, at most 420 wide) and a "Back to projects" button.
class RouteErrorView : public QWidget {
  Q_OBJECT
public:
  // What the error page says when a screen cannot be built; the reason goes to the log.
  static constexpr const char *kFailedText =
      "This screen could not be opened. Go back to your projects and try again.";

  // `message` is a sentence for the user; `detail` the reason for the log and tests.
  RouteErrorView(const QString &message, std::function<void()> onBack, QString detail = {},
                 QWidget *parent = nullptr);
  QString message() const { return m_message; }
  QString detail() const { return m_detail; }

private:
  QString m_message;
  QString m_detail;
};

} // namespace tavrin
