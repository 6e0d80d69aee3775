// The desktop frame of the signed-out screens: the brand panel on the left and, beside it, the
// routed screen, which fades and slides in whenever the location changes. Messages show over the
// brand panel, clear of the forms.
#pragma once

#include "app/ui/screen_registry.h"

#include <QPointer>

#include <chrono>

class QVariantAnimation;

namespace tavrin {

// The brand panel: background picture, logo, product name and tagline.
class AuthSidePanel : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kBackgroundPath = "assets/images/tavrin_desktop_background.png";
  static constexpr const char *kTagline = "The easiest and most efficient\n takeoff software.";
  explicit AuthSidePanel(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPixmap m_background;
};

// Marks the widgets below it as inside the desktop frame.
class DesktopAuthShellScope : public QWidget {
  Q_OBJECT
public:
  explicit DesktopAuthShellScope(QWidget *parent = nullptr);
  // The scope above `widget` (or `widget` itself); null outside the frame.
  static DesktopAuthShellScope *maybeOf(const QWidget *widget);
};

class DesktopAuthFlowShell : public ShellFrame {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kTransition{300};
  static constexpr double kSlideOffset = 0.05; // of the content's width

  // `currentLocation` tells the location of each body it is given; by default none, so every
  // body animates.
  explicit DesktopAuthFlowShell(std::function<QString()> currentLocation = {},
                                QWidget *parent = nullptr);

  // Shows `body`; a body of a new location fades and slides in over the outgoing one.
  void setBody(QWidget *body) override;
  QWidget *body() const { return m_body; }
  AuthSidePanel *sidePanel() const { return m_sidePanel; }
  bool isAnimating() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void place(QWidget *child, double shift);
  void finishTransition();

  std::function<QString()> m_currentLocation;
  std::optional<QString> m_location;
  AuthSidePanel *m_sidePanel;
  DesktopAuthShellScope *m_content;
  QPointer<QWidget> m_body;
  QPointer<QWidget> m_outgoing;
  QPointer<QVariantAnimation> m_animation;
};

// Registers DesktopAuthFlowShell as the signed-out frame on desktops.
void registerDesktopAuthFlowShell(ScreenRegistry &screens);

} // namespace tavrin
