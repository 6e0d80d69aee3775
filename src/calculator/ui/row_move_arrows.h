// Up and down buttons that fade in (150 ms) while the pointer is over a watched widget; the
// calculator tables and the build-item panel move rows with them. Also the flat icon button they
// and the panels are made of.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

namespace tavrin {

// A flat `box`-square button showing the Material icon `materialIcon`, or the SVG `asset` when
// given, in the theme's text colour (at 40 % while disabled); named and tipped `name`.
QToolButton *flatIconButton(const QString &name, const QString &materialIcon, int iconSize, int box,
                            const QString &asset = {});

// `color` at `opacity` (0…1).
QColor withOpacity(QColor color, double opacity);

class RowMoveArrows : public QWidget {
  Q_OBJECT
public:
  // `box` is each button's side, `iconSize` the arrow's; an empty command disables its arrow.
  // `hoverTarget` (often the parent row) shows the arrows while the pointer is over it.
  RowMoveArrows(QWidget *hoverTarget, int box, int iconSize, std::function<void()> up,
                std::function<void()> down, QWidget *parent = nullptr);

  QToolButton *upButton() const { return m_up; }
  QToolButton *downButton() const { return m_down; }
  // 0 hidden … 1 shown.
  double shown() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void fadeTo(double opacity);

  QToolButton *m_up;
  QToolButton *m_down;
  QGraphicsOpacityEffect *m_opacity;
  QPropertyAnimation *m_fade;
};

} // namespace tavrin
