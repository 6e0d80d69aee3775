/*
 * Fills the empty slots of a set of widget factories with plain Qt widgets, so a caller can use
 * each slot without checking it. Slots already set pass through unchanged. A default runs only
 * when its slot is called, and each call makes a new widget under the given parent.
 */
#include "export/ui/plan_pdf_export_parts.h"

#include "app/ui/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

QLabel *standIn(const QString &text, const QString &name, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setAccessibleName(name);
  followTextColor(label, &AppTheme::secondaryText);
  return label;
}

} // namespace

PlanPdfExportParts PlanPdfExportParts::withStandIns(PlanPdfExportParts parts) {
  if (!parts.thumbnail)
    parts.thumbnail = [](const ProjectPage &page, bool, QWidget *parent) -> QWidget * {
      QLabel *label = standIn(page.name.isEmpty() ? QStringLiteral("Plan page") : page.name,
                              QStringLiteral("Page thumbnail"), parent);
      label->setAutoFillBackground(true);
      label->setBackgroundRole(QPalette::AlternateBase);
      return label;
    };
  if (!parts.takeoffIndicator)
    parts.takeoffIndicator = [](const ProjectPage &page, QWidget *parent) -> QWidget * {
      // The number is the page's `measurementsCount`, while the card below counts the
      // `measurements` list, so the two agree only if whoever fills the page keeps them equal.
      return standIn(QString::number(page.measurementsCount), QStringLiteral("Measurements"),
                     parent);
    };
  if (!parts.measurementsCard)
    parts.measurementsCard = [](const ProjectPage &page, QWidget *parent) -> QWidget * {
      QLabel *label = standIn(QStringLiteral("%1 measurements").arg(page.measurements.size()),
                              QStringLiteral("Measurement card"), parent);
      label->setAutoFillBackground(true);
      label->setBackgroundRole(QPalette::Base);
      label->setFrameShape(QFrame::Box);
      label->setFixedSize(220, 60);
      return label;
    };
  if (!parts.closeButton)
    parts.closeButton = [](std::function<void()> onClose, QWidget *parent) -> QWidget * {
      auto *button = new QPushButton(QStringLiteral("Close"), parent);
      button->setAccessibleName(QStringLiteral("Close"));
      // The lambda holds its own copy of `onClose`, which must not be empty: calling an empty
      // std::function throws. With the button as context, the connection ends with it.
      QObject::connect(button, &QPushButton::clicked, button, [onClose] { onClose(); });
      return button;
    };
  return parts;
}

} // namespace tavrin
