/*
 * Edits a measurement's label live: each accepted edit replaces m_measurement, brings the controls
 * and the preview in step and emits changed. Field, slider, switch and colour edits go through
 * update(), while keys that move or scale the label take their own path in keyPressEvent(). The
 * host can push its copy back with setMeasurement(), which refreshes the panel without emitting,
 * so the two do not call each other in a loop. Saving runs the host's handler through whileBusy(),
 * with m_saving as the flag that blocks the keys and the close button meanwhile.
 */
#include "canvas/ui/measurement_label_side_panel.h"

#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"
#include "canvas/model/measurement_annotation_rules.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "geometry/measurement_label_layout.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin {

namespace {

using LabelEditRules::kDefaultBackground;
using LabelEditRules::kDefaultOpacity;

// The label drawn as the canvas draws it, scaled down when it does not fit.
class LabelPreview : public QWidget {
public:
  // Keeps a reference to the panel and reads its measurement at each paint, so a repaint is all it
  // takes to show an edit. The panel hands itself over while still being constructed, so nothing
  // may be read from it here.
  LabelPreview(const MeasurementLabelSidePanel &panel, MeasurementSystem system,
               std::optional<Scale> scale)
      : m_panel(panel), m_system(system), m_scale(std::move(scale)) {
    setMinimumHeight(96);
    setAccessibleName(QStringLiteral("Label preview"));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    const CanvasMeasurement &measurement = m_panel.measurement();
    const auto geometry = MeasurementLabelLayout::geometryFor(measurement, m_system, m_scale);
    const auto &config = measurement.labelConfig;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = geometry.size;
    // An empty size would also mean dividing by zero in the fit below.
    if (size.isEmpty())
      return;
    // Leaves 8 pixels free on each side and never enlarges. A 200 by 40 label in a 156 by 96
    // preview gives the smallest of 1, 140/200 and 80/40, so it is drawn at 0.7.
    const double fit = std::min({1.0, (width() - 16) / size.width(), (height() - 16) / size.height()});
    // Painter transforms apply to the drawing in reverse order: the label's centre is moved to the
    // origin, scaled there, then placed in the middle of the widget.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(fit, fit);
    painter.translate(-geometry.rect.center());
    QColor background = config.backgroundColor.value_or(QColor::fromRgba(kDefaultBackground));
    // Replaces any alpha the colour itself carries; the opacity setting alone decides how much
    // shows through.
    background.setAlphaF(config.backgroundOpacity.value_or(kDefaultOpacity));
    painter.setBrush(background);
    painter.setPen(QPen(config.borderColor.value_or(Qt::black), 1));
    painter.drawRoundedRect(geometry.rect, 4, 4);
    geometry.textPainter.paint(painter, geometry.textOrigin());
  }

private:
  const MeasurementLabelSidePanel &m_panel;
  MeasurementSystem m_system;
  std::optional<Scale> m_scale;
};

} // namespace

// Fills the text fields before wiring them and leaves the other controls to refresh() at the end.
// The preview is built from m_system and m_scale, so these have to stay declared before m_preview.
MeasurementLabelSidePanel::MeasurementLabelSidePanel(CanvasMeasurement measurement,
                                                     MeasurementSystem system,
                                                     std::optional<Scale> scale, QWidget *parent)
    : QWidget(parent), m_measurement(std::move(measurement)), m_system(system),
      m_scale(std::move(scale)), m_card(new MeasurementPanelCard(this)),
      m_preview(new LabelPreview(*this, m_system, m_scale)),
      m_label(panelField(QStringLiteral("Label"))),
      m_fontSize(panelField(QStringLiteral("Text size"))),
      m_labelScale(panelSlider(QStringLiteral("Label size"), 50, 250)), m_labelScaleText(new QLabel),
      m_textColor(new ColorSwatchButton(QStringLiteral("Text color"), {42, 28}, 8)),
      m_background(new ColorSwatchButton(QStringLiteral("Background"), {42, 28}, 8)),
      m_border(new ColorSwatchButton(QStringLiteral("Border"), {42, 28}, 8)),
      m_transparency(panelSlider(QStringLiteral("Transparency"), 0, 100)),
      m_transparencyText(new QLabel) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Adjust Label"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_card);

  auto *head = new QHBoxLayout(m_card->header());
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(panelTitle(QStringLiteral("Adjust Label"), 16, 700));
  head->addStretch();
  m_close = panelCloseButton();
  head->addWidget(m_close);
  connect(m_close, &QToolButton::clicked, this, [this] {
    if (!m_saving)
      emit cancelled();
  });
  connect(m_card->header(), &PanelDragHeader::dragStarted, this,
          &MeasurementLabelSidePanel::dragStarted);
  connect(m_card->header(), &PanelDragHeader::dragMoved, this,
          &MeasurementLabelSidePanel::dragMoved);
  connect(m_card->header(), &PanelDragHeader::dragEnded, this,
          &MeasurementLabelSidePanel::dragEnded);

  auto *body = m_card->body();
  body->addWidget(m_preview);
  body->addWidget(panelTitle(QStringLiteral("Label")));
  body->addWidget(m_label);
  if (LabelEditRules::showsPerimeterSwitch(m_measurement)) {
    m_perimeter = new LabelPerimeterSwitch;
    body->addWidget(m_perimeter);
    connect(m_perimeter, &LabelPerimeterSwitch::toggled, this,
            [this](bool on) { update({.showLabelPerimeter = on}); });
  }
  body->addWidget(panelTitle(QStringLiteral("Text size")));
  body->addWidget(m_fontSize);
  body->addWidget(sliderRow(QStringLiteral("Label size"), m_labelScale, m_labelScaleText));
  body->addWidget(colorRow(QStringLiteral("Text color"), m_textColor));
  body->addWidget(colorRow(QStringLiteral("Background"), m_background));
  body->addWidget(colorRow(QStringLiteral("Border"), m_border));
  body->addWidget(sliderRow(QStringLiteral("Transparency"), m_transparency, m_transparencyText));
  body->addStretch();
  // Makes the Cancel and Save buttons, so it has to come before they are connected below and
  // before refresh() sets the Save button's loading state.
  m_card->addFooter();

  m_label->setText(m_measurement.label);
  m_fontSize->setText(QString::number(std::lround(LabelEditRules::fontSizeFor(m_measurement))));
  // textEdited comes from typing only, so the setText() calls here and in setMeasurement() do not
  // count as edits.
  connect(m_label, &QLineEdit::textEdited, this,
          [this](const QString &text) { update({.label = text.trimmed()}); });
  // Text that gives no size, such as an emptied field, leaves the last good size in force while
  // typing goes on.
  connect(m_fontSize, &QLineEdit::textEdited, this, [this](const QString &text) {
    if (const auto size = LabelEditRules::fontSizeFromText(text))
      update({.labelFontSize = *size});
  });
  // A value that just repeats the current scale in whole percents is dropped, so a scale of 1.304
  // is not overwritten with 1.3 while the slider stands at 130.
  connect(m_labelScale, &QSlider::valueChanged, this, [this](int value) {
    if (std::lround(MeasurementLabelLayout::scaleFor(m_measurement) * 100) != value)
      update({.labelScale = value / 100.0});
  });
  connect(m_transparency, &QSlider::valueChanged, this, [this](int value) {
    const double opacity = 1.0 - value / 100.0;
    if (std::lround((1.0 - m_measurement.labelConfig.backgroundOpacity.value_or(kDefaultOpacity)) *
                    100) != value)
      update({.labelBackgroundOpacity = opacity});
  });
  // The picked colour arrives later, after the picker closes, and is applied to the measurement as
  // it is then, so edits made in between are kept.
  connect(m_textColor, &ColorSwatchButton::clicked, this, [this] {
    pickPanelColor(m_textColor, m_textColor->color(),
              [this](QColor color) { update({.labelTextColor = color}); });
  });
  connect(m_background, &ColorSwatchButton::clicked, this, [this] {
    pickPanelColor(m_background, m_background->color(),
              [this](QColor color) { update({.labelBackgroundColor = color}); });
  });
  connect(m_border, &ColorSwatchButton::clicked, this, [this] {
    pickPanelColor(m_border, m_border->color(),
              [this](QColor color) { update({.labelBorderColor = color}); });
  });
  connect(m_card->cancelButton(), &QPushButton::clicked, this,
          &MeasurementLabelSidePanel::cancelled);
  connect(m_card->saveButton(), &QPushButton::clicked, this,
          [this] { runDetached(handleSave(), QStringLiteral("Saving the label")); });
  refresh();
}

QWidget *MeasurementLabelSidePanel::card() const { return m_card; }

void MeasurementLabelSidePanel::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Focus is taken one turn of the event loop later, once showing is done. The panel itself needs
  // it, since the keys for the label arrive in keyPressEvent(). With the panel as its context, the
  // timer is dropped if the panel goes first.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void MeasurementLabelSidePanel::setMeasurement(const CanvasMeasurement &measurement) {
  m_measurement = measurement;
  // A focused field is left alone. Typing "Room " stores the trimmed "Room", and writing that back
  // would take away the space before the next word could be typed.
  if (!m_label->hasFocus() && m_label->text() != measurement.label)
    m_label->setText(measurement.label);
  const QString size = QString::number(std::lround(LabelEditRules::fontSizeFor(measurement)));
  if (!m_fontSize->hasFocus() && m_fontSize->text() != size)
    m_fontSize->setText(size);
  refresh();
}

// Hides QWidget::update() within this class, so a plain repaint of the panel has to name the base
// class. The new state is stored and shown before changed goes out, so a listener that reads
// measurement() or calls setMeasurement() meets a finished edit.
void MeasurementLabelSidePanel::update(CanvasMeasurement::Changes changes) {
  m_measurement = LabelEditRules::edited(m_measurement, std::move(changes));
  refresh();
  emit changed(m_measurement);
}

void MeasurementLabelSidePanel::refresh() {
  const auto &config = m_measurement.labelConfig;
  if (m_perimeter)
    m_perimeter->setChecked(!config.hidePerimeter);
  const int scale = int(std::lround(MeasurementLabelLayout::scaleFor(m_measurement) * 100));
  {
    // Without the blocker, moving the slider from code would run its valueChanged handler and
    // could start another edit from inside this one.
    const QSignalBlocker blocker(m_labelScale);
    m_labelScale->setValue(scale);
  }
  m_labelScaleText->setText(QString::number(scale) + "%");
  const int transparency = int(std::lround((1.0 - config.backgroundOpacity.value_or(kDefaultOpacity)) * 100));
  {
    const QSignalBlocker blocker(m_transparency);
    m_transparency->setValue(transparency);
  }
  m_transparencyText->setText(QString::number(transparency) + "%");
  m_textColor->setColor(config.textColor.value_or(Qt::black));
  m_background->setColor(config.backgroundColor.value_or(QColor::fromRgba(kDefaultBackground)));
  m_border->setColor(config.borderColor.value_or(Qt::black));
  m_card->saveButton()->setLoading(m_saving);
  m_close->setEnabled(!m_saving);
  m_preview->update();
}

// Gets the keys pressed while the panel has focus, and those a focused child leaves unused. During
// a save they are refused, so the measurement is not moved or scaled while the handler runs.
void MeasurementLabelSidePanel::keyPressEvent(QKeyEvent *event) {
  if (m_saving) {
    event->ignore();
    return;
  }
  // Empty when the key means nothing for the label; the key then takes QWidget's usual course.
  const auto moved = LabelEditRules::afterKey(m_measurement, event->key(), event->modifiers());
  if (!moved) {
    QWidget::keyPressEvent(event);
    return;
  }
  // The result is a whole measurement rather than a set of changes, so it is stored directly,
  // followed by the same refresh and signal as in update().
  m_measurement = *moved;
  refresh();
  emit changed(m_measurement);
}

// Returns whileBusy()'s task as it is. The refresh passed along runs when m_saving is set and
// again when it is cleared, which switches the button's loading look and the close button.
QCoro::Task<void> MeasurementLabelSidePanel::handleSave() {
  return whileBusy(this, m_saving, [this] { refresh(); }, m_onSave);
}

} // namespace tavrin
