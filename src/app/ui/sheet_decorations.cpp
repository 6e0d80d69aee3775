#include "app/ui/sheet_decorations.h"

#include "app/ui/app_theme.h"

#include <QPainter>

namespace tavrin {

BottomSheetHandle::BottomSheetHandle(QWidget *parent) : QWidget(parent) { setFixedSize(kSize); }

void BottomSheetHandle::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(AppColors::grey(100));
  painter.drawRoundedRect(rect(), kSize.height() / 2.0, kSize.height() / 2.0);
}

DottedBackground::DottedBackground(QColor background, double spacing, double dotRadius,
                                   QColor dotColor, QWidget *parent)
    : QWidget(parent), m_background(background), m_dotColor(dotColor),
      m_spacing(std::max(1.0, spacing)), m_dotRadius(dotRadius) {}

void DottedBackground::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), m_background);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_dotColor);
  for (double y = m_spacing / 2; y < height(); y += m_spacing)
    for (double x = m_spacing / 2; x < width(); x += m_spacing)
      painter.drawEllipse(QPointF(x, y), m_dotRadius, m_dotRadius);
}

} // namespace tavrin
