// The section toolbars of the desktop shell: a bordered strip of icon-over-label buttons in
// groups split by thin dividers.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tavrin {

// At least 72 × 56: a 30 × 30 icon over a 10 px label (weight 600, centred, elided). Without
// an action it is drawn at opacity 0.4 and ignores clicks.
class DesktopToolbarButton : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr QSize kMinimumSize{72, 56};
  static constexpr int kIconSize = 30;

  // `icon` draws the icon in the current theme; it runs again after every theme change.
  DesktopToolbarButton(const QString &label, std::function<QPixmap()> icon,
                       std::function<void()> action, const QString &tooltip = {},
                       QWidget *parent = nullptr);
  bool hasAction() const { return static_cast<bool>(m_action); }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPixmap m_icon;
  std::function<void()> m_action;
};

// 1 × 50 with 6 either side.
class DesktopToolbarDivider : public QWidget {
  Q_OBJECT
public:
  explicit DesktopToolbarDivider(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};

// Full width, padded 16 × 8, a thin border below; holds buttons and dividers in a row.
class DesktopToolbarContainer : public QWidget {
  Q_OBJECT
public:
  explicit DesktopToolbarContainer(QWidget *parent = nullptr);
  void add(QWidget *item);
  // A button with an asset under "assets/svgs/desktop_app/canvas/".
  DesktopToolbarButton *addButton(const QString &label, const QString &asset,
                                  std::function<void()> action, const QString &tooltip = {});
  void addDivider();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QHBoxLayout *m_row;
};

// What the toolbars' buttons run; an empty command leaves its button inactive.
struct DesktopToolbarCommands {
  std::function<void()> newPage, fitPage, zoomIn, zoomOut, selectNoteTool;
  std::function<void()> rotateLeft, rotateRight, flipVertical, flipHorizontal;
  std::function<void()> exportToSpreadsheet;
  // The values switch: whether values show now (none: no canvas to ask) and its toggle.
  std::optional<bool> showsValues;
  std::function<void()> toggleValues;
};

class HomeToolbarDesktop : public DesktopToolbarContainer {
  Q_OBJECT
public:
  explicit HomeToolbarDesktop(const DesktopToolbarCommands &commands, QWidget *parent = nullptr);
};

class PageToolbarDesktop : public DesktopToolbarContainer {
  Q_OBJECT
public:
  explicit PageToolbarDesktop(const DesktopToolbarCommands &commands, QWidget *parent = nullptr);
};

class CalculatorToolbarDesktop : public DesktopToolbarContainer {
  Q_OBJECT
public:
  explicit CalculatorToolbarDesktop(const DesktopToolbarCommands &commands,
                                    QWidget *parent = nullptr);
};

} // namespace tavrin
