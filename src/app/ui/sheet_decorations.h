// Small painted pieces: a bottom sheet's grab bar and the dotted background.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace tavrin {

// The grab bar, 42 × 6, fully rounded.
class BottomSheetHandle : public QWidget {
  Q_OBJECT
public:
  static constexpr QSize kSize{42, 6};
  explicit BottomSheetHandle(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};

// Fills with `background` and draws dots of `dotRadius` on a square grid of `spacing`, the first
// half a spacing in from the top-left corner.
class DottedBackground : public QWidget {
  Q_OBJECT
public:
  DottedBackground(QColor background, double spacing, double dotRadius, QColor dotColor,
                   QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor m_background, m_dotColor;
  double m_spacing, m_dotRadius;
  QPixmap m_tile; // one grid cell
};

} // namespace tavrin
