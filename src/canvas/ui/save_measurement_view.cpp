/*
 * Wraps the shared form for phone and tablet with a head of close button, title and value chip.
 * The base class supplies the form, the logic and the chip, and the constructor arranges them in
 * one column. Closing is left to the callback the host gave. For counts, one more button beside
 * "Save" sends the counter back to the canvas to take more markers.
 */
#include "canvas/ui/save_measurement_view.h"

#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/save_measurement_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr QRgb kAddMarkerColor = 0xFF81C6F9;
constexpr int kSidePadding = 12;
} // namespace

// Two types have titles of their own; whatever else comes, composite types included, reads "Area".
QString SaveMeasurementView::titleFor(CanvasMeasurmentType type) {
  if (type == CanvasMeasurmentType::linearMeasurement)
    return QStringLiteral("Linear");
  if (type == CanvasMeasurmentType::countMarker)
    return QStringLiteral("Counter");
  return QStringLiteral("Area");
}

SaveMeasurementView::SaveMeasurementView(SaveMeasurementEditorLogic::Services services,
                                         CanvasMeasurmentType type,
                                         std::optional<CanvasMeasurement> measurement,
                                         std::function<void()> onDiscard, QWidget *parent)
    : MeasurementEditorHost(services, type, std::move(measurement),
                            {.fontSize = 14, .borderRadius = 8, .collapseToSecondary = true},
                            parent),
      m_services(services), m_onDiscard(std::move(onDiscard)),
      m_close(new TavrinCircleIconButton(QStringLiteral("assets/svgs/shared/close.svg"),
                                         std::nullopt, 32)) {
  setAccessibleName(titleFor(type));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(kSidePadding, 8, kSidePadding, 12);
  column->setSpacing(12);

  auto *head = new QHBoxLayout;
  head->setSpacing(12);
  m_close->setAccessibleName(QStringLiteral("Close"));
  m_close->setToolTip(QStringLiteral("Close"));
  // Calling an empty std::function throws, so a host may leave the callback out and the button
  // then does nothing.
  connect(m_close, &QAbstractButton::clicked, this, [this] {
    if (m_onDiscard)
      m_onDiscard();
  });
  head->addWidget(m_close);
  head->addWidget(panelTitle(titleFor(type), 18, 700));
  head->addStretch();
  valueChip()->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed); // the pill, at the end
  head->addWidget(valueChip());
  column->addLayout(head);
  // The form takes all height the head leaves.
  column->addWidget(form(), 1);

  // For other types no button is made and addMarkerButton returns null.
  if (type == CanvasMeasurmentType::countMarker) {
    auto *addMarker = new PrimaryButton(QStringLiteral("Add Marker"));
    const QColor fill = QColor::fromRgba(kAddMarkerColor);
    // The dark ink is a wish; readableOn settles the colour used on this fill.
    addMarker->setColors(fill, readableOn(QColor(0xFF0B2540), fill));
    m_addMarker = addMarker;
    // The same stretch as "Save", so the two share the row evenly.
    form()->buttons()->addWidget(m_addMarker, 1);
    connect(m_addMarker, &QPushButton::clicked, this, &SaveMeasurementView::addMarker);
  }
}

SaveMeasurementView::~SaveMeasurementView() = default;

// More dots for the count being edited.
void SaveMeasurementView::addMarker() {
  // The measurement open for editing comes first, but only if it is a count. Otherwise the logic's
  // current counter is taken, and with neither the click does nothing.
  const auto &editing = m_services.providers.editingMeasurement.value();
  const auto counter = editing && editing->measurementType == CanvasMeasurmentType::countMarker
                           ? editing
                           : logic().currentCounterMeasurement();
  if (counter)
    m_services.canvas.resumeCountMarkerMode(*counter);
}

} // namespace tavrin
