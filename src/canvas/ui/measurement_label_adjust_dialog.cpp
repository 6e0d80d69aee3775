/*
 * Builds a form from a copy of a measurement and turns the form back into a measurement when Save
 * is pressed. Until then the edits live in the widgets alone: m_measurement stays as it was handed
 * in, and result() reads the fields, swatches and slider in one go. Both buttons end in the
 * finished signal, with a measurement for Save and none for Cancel. The coroutine at the end shows
 * the dialog, waits for it and hands that answer to its caller.
 */
#include "canvas/ui/measurement_label_adjust_dialog.h"

#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "canvas/model/measurement_annotation_rules.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "geometry/measurement_rows.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin {

namespace {

using LabelEditRules::kDefaultBackground;
using LabelEditRules::kDefaultOpacity;
// Used by result() when the size text cannot be read, so Save still closes with a usable size
// instead of refusing.
constexpr double kFallbackFontSize = 16.0; // a size field that holds no number

} // namespace

// The widgets are made without a parent and get one when the layouts below take them, so each one
// has to end up in a layout to be shown and deleted with the dialog.
MeasurementLabelAdjustDialog::MeasurementLabelAdjustDialog(CanvasMeasurement measurement,
                                                           QWidget *parent)
    : QWidget(parent), m_measurement(std::move(measurement)),
      m_label(panelField(QStringLiteral("Label"))),
      m_fontSize(panelField(QStringLiteral("Font size"))),
      m_textColor(new ColorSwatchButton(QStringLiteral("Text color"), {42, 28}, 8)),
      m_background(new ColorSwatchButton(QStringLiteral("Background color"), {42, 28}, 8)),
      m_border(new ColorSwatchButton(QStringLiteral("Border color"), {42, 28}, 8)),
      m_transparency(panelSlider(QStringLiteral("Transparency"), 0, 100)),
      m_transparencyText(new QLabel), m_cancel(new QPushButton(QStringLiteral("Cancel"))),
      m_save(new PrimaryButton(QStringLiteral("Save"))) {
  setAccessibleName(QStringLiteral("Adjust Label"));
  const auto &config = m_measurement.labelConfig;
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(12);
  auto *title = panelTitle(QStringLiteral("Adjust Label"), 18, 700);
  title->setCursor(Qt::SizeAllCursor); // the dialog is dragged by its top band
  column->addWidget(title);

  column->addWidget(panelTitle(QStringLiteral("Label")));
  m_label->setText(m_measurement.label);
  column->addWidget(m_label);
  // Without the switch m_perimeter stays null, and result() then carries the measurement's own
  // setting over. The switch says "show" while the config stores "hide", hence the negation.
  if (LabelEditRules::showsPerimeterSwitch(m_measurement)) {
    m_perimeter = new LabelPerimeterSwitch;
    m_perimeter->setChecked(!config.hidePerimeter);
    column->addWidget(m_perimeter);
  }
  column->addWidget(panelTitle(QStringLiteral("Font size")));
  m_fontSize->setText(QString::number(std::lround(LabelEditRules::fontSizeFor(m_measurement))));
  m_fontSize->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  column->addWidget(m_fontSize);

  // A colour the measurement leaves unset appears as its default here, and result() writes out
  // whatever the swatch holds.
  m_textColor->setColor(config.textColor.value_or(Qt::black));
  m_background->setColor(config.backgroundColor.value_or(QColor::fromRgba(kDefaultBackground)));
  m_border->setColor(config.borderColor.value_or(Qt::black));
  const std::pair<QString, ColorSwatchButton *> colors[] = {
      {QStringLiteral("Text color"), m_textColor},
      {QStringLiteral("Background color"), m_background},
      {QStringLiteral("Border color"), m_border}};
  for (const auto &[title, swatch] : colors) {
    column->addWidget(colorRow(title, swatch));
    // The swatch is the only store for a picked colour: the picker starts from it and writes back
    // to it, and result() reads it on Save.
    connect(swatch, &ColorSwatchButton::clicked, this, [swatch] {
      pickPanelColor(swatch, swatch->color(), [swatch](QColor color) { swatch->setColor(color); });
    });
  }
  // The slider shows transparency, the reverse of the stored opacity, in whole percents: an
  // opacity of 0.85 gives 15.
  m_transparency->setValue(
      int(std::lround((1.0 - config.backgroundOpacity.value_or(kDefaultOpacity)) * 100)));
  connect(m_transparency, &QSlider::valueChanged, this,
          &MeasurementLabelAdjustDialog::refreshTransparency);
  column->addWidget(sliderRow(QStringLiteral("Transparency"), m_transparency, m_transparencyText));
  // The slider got its value before the signal was connected, so the percent text has to be filled
  // once by hand.
  refreshTransparency();

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(14);
  buttons->addStretch();
  m_cancel->setFlat(true);
  m_cancel->setCursor(Qt::PointingHandCursor);
  m_cancel->setMinimumHeight(40);
  buttons->addWidget(m_cancel);
  m_save->setMinimumWidth(120);
  buttons->addWidget(m_save);
  column->addSpacing(4);
  column->addLayout(buttons);
  connect(m_cancel, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
  connect(m_save, &PrimaryButton::clicked, this, [this] { emit finished(result()); });
}

void MeasurementLabelAdjustDialog::refreshTransparency() {
  m_transparencyText->setText(QString::number(m_transparency->value()) + "%");
}

// Changes nothing in the dialog, so it can be called at any time, not just on Save.
CanvasMeasurement MeasurementLabelAdjustDialog::result() const {
  const double fontSize =
      LabelEditRules::fontSizeFromText(m_fontSize->text()).value_or(kFallbackFontSize);
  const int transparency = m_transparency->value();
  // Repeats the constructor's rounding to find where the slider started. With an opacity of 0.874
  // it started at 13; if it still stands there, 0.874 is kept, where converting back would give
  // 0.87. Moving it to 20 gives 0.8. Both roundings have to stay the same for this to work.
  const double untouched = std::lround(
      (1.0 - m_measurement.labelConfig.backgroundOpacity.value_or(kDefaultOpacity)) * 100);
  // The slider holds whole percents: an untouched one keeps the measurement's own opacity.
  const double opacity = transparency == untouched
                             ? m_measurement.labelConfig.backgroundOpacity.value_or(kDefaultOpacity)
                             : 1.0 - transparency / 100.0;
  // The label's position is taken from this copy rather than from m_measurement, so it is the one
  // that goes with a shown label.
  const CanvasMeasurement shown = measurementWithLabelShown(m_measurement);
  return shown.copyWith({.label = m_label->text().trimmed(),
                         .showLabel = true,
                         .labelPosition = shown.labelConfig.position,
                         .labelFontSize = fontSize,
                         .labelTextColor = m_textColor->color(),
                         .labelBackgroundColor = m_background->color(),
                         .labelBorderColor = m_border->color(),
                         .labelBackgroundOpacity = opacity,
                         .showLabelPerimeter = m_perimeter
                                                   ? m_perimeter->isChecked()
                                                   : !m_measurement.labelConfig.hidePerimeter});
}

QCoro::Task<std::optional<CanvasMeasurement>>
showMeasurementLabelAdjustDialog(QWidget *context, CanvasMeasurement measurement) {
  auto *dialog = new MeasurementLabelAdjustDialog(std::move(measurement));
  // Starts empty and is shared by the coroutine and the handler below. If the dialog goes away
  // without finished being emitted, it is still empty and the caller gets none.
  auto answer = std::make_shared<std::optional<CanvasMeasurement>>();
  // The dialog is also the connection's context, so the handler cannot run once the dialog is
  // gone. The answer is stored before the pop, so that it is in place when the waiting coroutine
  // goes on.
  QObject::connect(dialog, &MeasurementLabelAdjustDialog::finished, dialog,
                   [dialog, answer](const std::optional<CanvasMeasurement> &result) {
                     *answer = result;
                     ModalOverlay::pop(dialog);
                   });
  co_await Methods::showDraggableDialog(context, dialog);
  co_return *answer;
}

} // namespace tavrin
