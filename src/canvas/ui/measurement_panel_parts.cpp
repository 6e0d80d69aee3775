/*
 * Supplies the pieces the measurement panels are assembled from: swatches, a drag header, a
 * shadowed card with a scrolling body, labelled rows and two coroutine helpers. The widgets report
 * what the user did through signals and leave the measurement to their owner, which answers with
 * setters that send no signal back. Functions that build a widget return it without a parent, for
 * the caller's layout to take. Parts whose colours are baked into an icon or a style sheet set
 * them inside followTheme(), while painted ones read the theme at each paint.
 */
#include "canvas/ui/measurement_panel_parts.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/color_picker.h"
#include "app/ui/primary_button.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr double kCardRadius = 24;
// The layout margins in the card's constructor and the rectangle in its paintEvent() both build on
// this and have to agree, or the contents would sit off the painted card.
constexpr int kShadow = 12; // room for the shadow around the card
} // namespace

ColorSwatchButton::ColorSwatchButton(const QString &accessibleName, QSize size, int radius,
                                     QWidget *parent)
    : QFrame(parent), m_color(Qt::black), m_radius(radius) {
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Gives assistive tools a press that ends in the same signal as the mouse and the keyboard.
  makeAccessiblePress(this, accessibleName, [this] { emit clicked(); });
}

void ColorSwatchButton::setColor(const QColor &color) {
  m_color = color;
  update();
}

void ColorSwatchButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(AppTheme::current().border, 1));
  painter.setBrush(m_color);
  // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole border inside the
  // widget and on full pixels.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// Acts on release, and only inside the swatch, so sliding off before letting go calls the click
// off.
void ColorSwatchButton::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

void ColorSwatchButton::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
    emit clicked();
  else
    QFrame::keyPressEvent(event);
}

// Reports a drag but moves nothing itself. Positions are global because the header travels with
// the panel, which would shift local ones under the pointer.
PanelDragHeader::PanelDragHeader(QWidget *parent) : QFrame(parent) {
  setCursor(Qt::SizeAllCursor);
}

void PanelDragHeader::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  m_dragging = true;
  emit dragStarted(event->globalPosition());
}

void PanelDragHeader::mouseMoveEvent(QMouseEvent *event) {
  if (m_dragging)
    emit dragMoved(event->globalPosition());
}

// The flag ties the signals together: dragEnded is sent only after a dragStarted, and a release
// that follows no drag is ignored.
void PanelDragHeader::mouseReleaseEvent(QMouseEvent *) {
  if (!m_dragging)
    return;
  m_dragging = false;
  emit dragEnded();
}

// Stacks the header over a scroll area holding m_body, which callers fill. The outer margins leave
// 12 at the sides, 6 above and 20 below for the shadow.
MeasurementPanelCard::MeasurementPanelCard(QWidget *parent)
    : QFrame(parent), m_header(new PanelDragHeader), m_body(new QVBoxLayout) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(kShadow, kShadow / 2, kShadow, kShadow + 8);
  outer->setSpacing(0);
  m_header->setContentsMargins(20, 16, 12, 8);
  outer->addWidget(m_header);
  auto *content = new QWidget;
  content->setLayout(m_body);
  m_body->setContentsMargins(20, 8, 20, 16);
  m_body->setSpacing(12);
  auto *scroll = new QScrollArea;
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget() turns this on for its widget, so switching it off has to come
  // afterwards; otherwise a filled rectangle would cover the painted card.
  content->setAutoFillBackground(false);
  // Only the scroll area stretches, so the header and footer keep their height and stay in view
  // while the body scrolls.
  outer->addWidget(scroll, 1);
}

// Adds the footer below the scroll area and creates the Cancel and Save buttons, which do not
// exist before this call. Meant to be called once per card, as each call appends another footer.
void MeasurementPanelCard::addFooter() {
  auto *footer = new QFrame;
  footer->setObjectName(QStringLiteral("panelFooter"));
  auto *row = new QHBoxLayout(footer);
  row->setContentsMargins(20, 12, 20, 16);
  row->addStretch();
  m_cancel = new QPushButton(QStringLiteral("Cancel"));
  m_cancel->setFlat(true);
  m_cancel->setCursor(Qt::PointingHandCursor);
  m_save = new PrimaryButton(QStringLiteral("Save"));
  m_save->setMinimumWidth(110);
  row->addWidget(m_cancel);
  row->addWidget(m_save);
  followTheme(footer, [footer] {
    QColor line = AppColors::grey(50);
    line.setAlphaF(0.45);
    // The selector by object name keeps the border off the buttons inside the footer. The HexArgb
    // form is needed to carry the line's alpha, which the plain colour name leaves out.
    footer->setStyleSheet(QStringLiteral("#panelFooter { border-top: 1px solid %1; }")
                              .arg(line.name(QColor::HexArgb)));
  });
  // The cast holds because the constructor installs a QVBoxLayout on the card.
  static_cast<QVBoxLayout *>(layout())->addWidget(footer);
}

void MeasurementPanelCard::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The widget's area without the shadow's room: a widget of 324 by 400 gives a card of 300 by
  // 374.
  const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow / 2.0, -kShadow, -kShadow - 8);
  // A soft shadow 8 below the card.
  for (int i = kShadow; i > 0; i -= 2) {
    // Rings go from the widest inwards, growing darker: alpha is 0 at 12 and 8 at 2. They overlap,
    // so the shade builds up towards the card. The widest reaches 8 + 12 = 20 below the card, just
    // the bottom margin.
    QColor shade(0, 0, 0, int(0.08 * 255 * (1.0 - double(i) / kShadow) / 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(card.translated(0, 8).adjusted(-i, -i, i, i), kCardRadius + i,
                            kCardRadius + i);
  }
  painter.setBrush(theme.card);
  painter.setPen(QPen(theme.isDark ? QColor::fromRgba(0xFF2C3444) : AppColors::grey(50), 1));
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

void pickPanelColor(QWidget *context, QColor current, std::function<void(QColor)> apply) {
  // The lambda captures nothing and takes its data as parameters, because a coroutine keeps its
  // parameters but not the captures of a temporary lambda, which is gone after the first
  // suspension.
  runDetached(
      [](QPointer<QWidget> context, QColor current,
         std::function<void(QColor)> apply) -> QCoro::Task<void> {
        // The widget may be deleted while the picker is open. The pointer is checked again
        // afterwards, and apply runs only if the widget still exists and a colour was chosen.
        const auto picked = co_await showAdaptiveColorPicker(context, current);
        if (context && picked)
          apply(*picked);
      }(QPointer<QWidget>(context), current, std::move(apply)),
      QStringLiteral("Picking a colour"));
}

// Runs handler with busy set, calling refresh on each change of the flag. The flag belongs to the
// owner and is held by reference, while both functions are copied into the coroutine, so replacing
// the owner's handler during a run does not disturb it.
QCoro::Task<void> whileBusy(QWidget *owner, bool &busy, std::function<void()> refresh,
                            std::function<QCoro::Task<void>()> handler) {
  // A second call during a run does nothing, and neither does a call without a handler; the flag
  // is not touched and refresh is not called.
  if (busy || !handler)
    co_return;
  QPointer<QWidget> alive(owner);
  busy = true;
  refresh();
  // The owner may be deleted while the handler is awaited, and busy and whatever refresh uses
  // would go with it, so nothing of it is touched unless it is still there.
  const auto clear = [&] {
    if (!alive)
      return;
    busy = false;
    refresh();
  };
  try {
    co_await handler();
  } catch (...) {
    // The controls are released before the error goes on to whoever awaits the task, so a failed
    // save can be tried again.
    clear();
    throw;
  }
  clear();
}

QSlider *panelSlider(const QString &name, int from, int to) {
  auto *slider = new QSlider(Qt::Horizontal);
  slider->setRange(from, to);
  slider->setAccessibleName(name);
  return slider;
}

QWidget *sliderRow(const QString &title, QSlider *slider, QLabel *value) {
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *head = new QHBoxLayout;
  head->addWidget(panelTitle(title));
  head->addStretch();
  head->addWidget(value);
  layout->addLayout(head);
  layout->addWidget(slider);
  return box;
}

// The optional extra widget goes between the stretch and the swatch, so it sits at the right
// beside the colour.
QWidget *colorRow(const QString &title, ColorSwatchButton *swatch, QWidget *extra) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panelTitle(title));
  layout->addStretch();
  if (extra)
    layout->addWidget(extra);
  layout->addWidget(swatch);
  return row;
}

QLineEdit *panelField(const QString &name) {
  auto *field = new QLineEdit;
  field->setAccessibleName(name);
  field->setMinimumHeight(36);
  return field;
}

QLabel *panelTitle(const QString &text, int pixelSize, int weight) {
  auto *label = new QLabel(text);
  label->setFont(appFont(pixelSize, weight));
  return label;
}

QToolButton *panelCloseButton() {
  auto *close = new QToolButton;
  close->setAutoRaise(true);
  close->setToolTip(QStringLiteral("Close"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setCursor(Qt::PointingHandCursor);
  close->setIconSize({20, 20});
  // The icon is drawn in a fixed colour, so it has to be made anew when the theme changes.
  followTheme(close, [close] {
    close->setIcon(AppIcons::svg("assets/svgs/shared/close.svg", {20, 20},
                                 AppTheme::current().onSurface));
  });
  return close;
}

LabelPerimeterSwitch::LabelPerimeterSwitch(QWidget *parent)
    : QWidget(parent), m_toggle(new QCheckBox) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(panelTitle(QStringLiteral("Show perimeter")));
  row->addStretch();
  m_toggle->setAccessibleName(QStringLiteral("Show perimeter"));
  m_toggle->setCursor(Qt::PointingHandCursor);
  row->addWidget(m_toggle);
  connect(m_toggle, &QCheckBox::toggled, this, &LabelPerimeterSwitch::toggled);
}

// Blocks the checkbox's signal, so toggled reports the user's clicks and not values set by the
// owner.
void LabelPerimeterSwitch::setChecked(bool checked) {
  const QSignalBlocker blocker(m_toggle);
  m_toggle->setChecked(checked);
}

bool LabelPerimeterSwitch::isChecked() const { return m_toggle->isChecked(); }

namespace {
QToolButton *roundStepButton(const QString &icon, const QString &name) {
  auto *button = new QToolButton;
  button->setFixedSize(30, 30);
  button->setAccessibleName(name);
  button->setToolTip(name);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize({18, 18});
  // Captures by value because the function can run again long after this builder has returned.
  followTheme(button, [button, icon] {
    const AppTheme &theme = AppTheme::current();
    button->setIcon(AppIcons::material(icon, 18, theme.onSurface));
    // The 15px radius is half of the fixed size of 30, which makes the button round; the two have
    // to change together.
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 15px;"
                                         " background: %2; }")
                              .arg(theme.border.name(), theme.fieldFill.name()));
  });
  return button;
}
} // namespace

// Holds no number and knows no limits: the step buttons only emit decrement and increment, and the
// text changes when the owner answers with setValue().
MeasurementOptionRow::MeasurementOptionRow(const QString &label, const QString &unit,
                                           QWidget *parent)
    : QWidget(parent), m_unit(unit), m_value(new QLabel),
      m_minus(roundStepButton(QStringLiteral("remove"), "Decrease " + label.toLower())),
      m_plus(roundStepButton(QStringLiteral("add"), "Increase " + label.toLower())),
      m_swatch(new ColorSwatchButton(label + " colour", {28, 28}, 8)) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *title = panelTitle(label, 14);
  title->setMinimumWidth(56);
  row->addWidget(title);
  row->addWidget(m_minus);
  m_value->setFont(appFont(14, 500));
  m_value->setMinimumWidth(52);
  m_value->setAlignment(Qt::AlignCenter);
  row->addWidget(m_value);
  row->addWidget(m_plus);
  row->addStretch();
  row->addWidget(m_swatch);
  connect(m_minus, &QToolButton::clicked, this, &MeasurementOptionRow::decrement);
  connect(m_plus, &QToolButton::clicked, this, &MeasurementOptionRow::increment);
  connect(m_swatch, &ColorSwatchButton::clicked, this, &MeasurementOptionRow::colorTapped);
}

// The unit is joined on without a space, so it has to bring its own: 5 with " px" shows "5 px".
void MeasurementOptionRow::setValue(int value) { m_value->setText(QString::number(value) + m_unit); }

void MeasurementOptionRow::setColor(const QColor &color) { m_swatch->setColor(color); }

QString MeasurementOptionRow::valueText() const { return m_value->text(); }

} // namespace tavrin
