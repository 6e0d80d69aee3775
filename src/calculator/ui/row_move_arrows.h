// Up and down buttons that fade in (150 ms) while the pointer is over a watched widget, which the
// build-item panel moves its rows with; the same controls drawn into the hovered row of the long
// calculator tables, without a widget per row. Also the flat icon button the panels are made of.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QPainter;
class QPropertyAnimation;
class QToolButton;
class QVariantAnimation;

namespace tavrin {

// A flat `box`-square button showing the Material icon `materialIcon`, or the SVG `asset` when
// given, in the theme's text colour (at 40 % while disabled); named and tipped `name`.
QToolButton *flatIconButton(const QString &name, const QString &materialIcon, int iconSize, int box,
                            const QString &asset = {});

// `color` at `opacity` (0…1).
QColor withOpacity(QColor color, double opacity);

// The side of a control drawn in a table row.
constexpr int kRowControlBox = 22;

// The box of a drawn row's up (or down) arrow: the two side by side, ending at `right`, centred on
// `centreY`.
QRect moveArrowRect(bool up, int right, int centreY);
// Draws the control `materialIcon` in `box` at `opacity` (0…1), dimmed when disabled.
void paintRowControl(QPainter &painter, const QRect &box, const QString &materialIcon, bool enabled,
                     double opacity);
// The icons of the drawn arrows.
inline QString moveArrowIcon(bool up) { return up ? "arrow_upward" : "arrow_downward"; }

// The fade-in of the controls drawn in the row under the pointer; the table keeps which row.
class HoverFade : public QObject {
  Q_OBJECT
public:
  explicit HoverFade(QObject *parent = nullptr);
  // From hidden: fades in when `shown`, else stays hidden.
  void restart(bool shown);
  double opacity() const { return m_opacity; }

signals:
  void changed();

private:
  QVariantAnimation *m_fade;
  double m_opacity = 0;
};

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
