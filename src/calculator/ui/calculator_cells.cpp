#include "calculator/ui/calculator_cells.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/menu_choice.h"
#include "app/ui/menu_placement.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <map>

namespace tavrin {

QPixmap calculatorIcon(const QString &name, int size, const QColor &color) {
  const QString key = QString("calculator:%1:%2:%3").arg(name).arg(size).arg(color.rgba());
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = AppIcons::material(name, size, color);
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

const QFont &calculatorFont(int pixelSize, int weight) {
  static std::map<std::pair<int, int>, QFont> fonts;
  auto it = fonts.find({pixelSize, weight});
  if (it == fonts.end())
    it = fonts.emplace(std::pair{pixelSize, weight}, appFont(pixelSize, weight)).first;
  return it->second;
}

CalculatorColors CalculatorColors::current() {
  const AppTheme &theme = AppTheme::current();
  CalculatorColors colors;
  colors.outline = theme.border;
  colors.header = theme.isDark ? QColor(0xFF232936) : QColor(0xFFE8E8E8);
  colors.text = theme.onSurface;
  colors.secondary = theme.secondaryText;
  colors.primary = QColor(0xFF0F83FF);
  colors.control = theme.isDark ? QColor(0xFFA3A3A3) : QColor(0xFF767676);
  colors.childMarker = theme.secondaryText;
  return colors;
}

namespace HeaderCell {
void paint(QPainter &painter, const QRect &rect, const QString &label, Qt::Alignment alignment) {
  painter.save();
  painter.setFont(calculatorFont(13, 600));
  painter.setPen(CalculatorColors::current().text);
  const QFontMetrics metrics = painter.fontMetrics();
  int longestWord = 0;
  for (const QString &word : label.split(' ', Qt::SkipEmptyParts))
    longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
  // Narrow (phone) columns give up padding before the words are cut, and a heading wrapped to
  // two lines gives up height.
  const int padding = std::clamp((rect.width() - longestWord) / 2, 4, 12);
  const int lines = metrics
                        .boundingRect(QRect(0, 0, std::max(1, rect.width() - 2 * padding), 1 << 20),
                                      Qt::TextWordWrap, label)
                        .height();
  const int vertical = std::clamp((rect.height() - lines) / 2, 4, 12);
  const QRect inner = rect.adjusted(padding, vertical, -padding, -vertical);
  const QString shown = longestWord > inner.width()
                            ? metrics.elidedText(label, Qt::ElideRight, inner.width())
                            : metrics.elidedText(label, Qt::ElideRight, inner.width() * 2);
  painter.drawText(inner, int(alignment | Qt::AlignVCenter) | Qt::TextWordWrap, shown);
  painter.restore();
}
} // namespace HeaderCell

namespace CenterCell {
namespace {
struct Fitted {
  const QFont *font;
  QRect inner;
  QString text;
};
// Narrow (phone) columns give up padding, and then a number gives up font size (down to 10 px),
// before anything is cut; other text is elided.
Fitted fit(const QRect &rect, const QString &text) {
  bool number = false;
  text.toDouble(&number);
  for (int size = 13; size >= (number ? 10 : 13); --size) {
    const QFont &font = calculatorFont(size, 500);
    // A pixel to spare: eliding measures a little wider than the advance.
    const int advance = QFontMetrics(font).horizontalAdvance(text) + 1;
    const int padding = std::clamp((rect.width() - advance) / 2, 2, 8);
    if (advance <= rect.width() - 2 * padding || size == (number ? 10 : 13)) {
      const QRect inner = rect.adjusted(padding, 10, -padding, -10);
      return {&font, inner, QFontMetrics(font).elidedText(text, Qt::ElideRight, inner.width())};
    }
  }
  return {&calculatorFont(13, 500), rect, text};
}
} // namespace

QString shown(const QRect &rect, const QString &text) { return fit(rect, text).text; }

void paint(QPainter &painter, const QRect &rect, const QString &text, const QColor &color) {
  const Fitted fitted = fit(rect, text);
  painter.save();
  painter.setFont(*fitted.font);
  painter.setPen(color);
  painter.drawText(fitted.inner, Qt::AlignCenter, fitted.text);
  painter.restore();
}
} // namespace CenterCell

namespace ColorIndicator {
QColor colorOf(const CanvasMeasurement &measurement) {
  const auto color = measurement.measurementType == CanvasMeasurmentType::areaMeasurement
                         ? measurement.fillColor
                         : measurement.outlineColor;
  return color.value_or(Qt::transparent);
}
void paint(QPainter &painter, QPointF centre, const CanvasMeasurement &measurement) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colorOf(measurement));
  painter.setPen(QPen(CalculatorColors::current().outline, 1));
  painter.drawEllipse(centre, 4, 4);
  painter.restore();
}
} // namespace ColorIndicator

namespace ComponentIndicator {
void paint(QPainter &painter, const QRect &box, MeasurementComponentKind kind) {
  const QColor color = CalculatorColors::current().childMarker;
  const QRect glyph(box.left() + 14, box.center().y() - 7, 14, 14);
  if (kind == MeasurementComponentKind::original) {
    painter.drawPixmap(glyph, calculatorIcon("subdirectory_arrow_right", 14, color));
    return;
  }
  painter.save();
  painter.setFont(calculatorFont(13, 600));
  painter.setPen(color);
  painter.drawText(glyph, Qt::AlignCenter, kind == MeasurementComponentKind::deduction ? "−" : "+");
  painter.restore();
}
} // namespace ComponentIndicator

namespace RoomSubtotalCell {
void paint(QPainter &painter, const QRect &rect, const QString &value, const QString &caption) {
  const CalculatorColors colors = CalculatorColors::current();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect).adjusted(8, 10, -8, -10);
  QColor fill = colors.primary;
  fill.setAlphaF(0.06);
  QColor border = colors.primary;
  border.setAlphaF(0.18);
  painter.setBrush(fill);
  painter.setPen(QPen(border, 1));
  painter.drawRoundedRect(box, 6, 6);
  const QRectF inner = box.adjusted(8, 4, -8, -4);
  const QRectF top(inner.left(), inner.top(), inner.width(), inner.height() / 2);
  const QRectF bottom(inner.left(), inner.center().y(), inner.width(), inner.height() / 2);
  painter.setFont(calculatorFont(13, 600));
  painter.setPen(colors.text);
  painter.drawText(top, Qt::AlignCenter, value);
  painter.setFont(calculatorFont(11, 400));
  painter.setPen(colors.secondary);
  painter.drawText(bottom, Qt::AlignCenter,
                   painter.fontMetrics().elidedText(caption, Qt::ElideRight, int(inner.width())));
  painter.restore();
}
} // namespace RoomSubtotalCell

namespace WallAreaNameCell {
void paint(QPainter &painter, const QRect &rect, const QString &label) {
  const CalculatorColors colors = CalculatorColors::current();
  painter.save();
  const QRect top(rect.left(), rect.top() + 4, rect.width(), rect.height() / 2 - 4);
  const QRect bottom(rect.left(), rect.center().y(), rect.width(), rect.height() / 2 - 4);
  painter.setFont(calculatorFont(13, 600));
  painter.setPen(colors.text);
  painter.drawText(top, Qt::AlignLeft | Qt::AlignBottom,
                   painter.fontMetrics().elidedText(label, Qt::ElideRight, top.width()));
  painter.setFont(calculatorFont(11, 400));
  painter.setPen(colors.secondary);
  painter.drawText(bottom, Qt::AlignLeft | Qt::AlignTop,
                   painter.fontMetrics().elidedText(kNote, Qt::ElideRight, bottom.width()));
  painter.restore();
}
} // namespace WallAreaNameCell

namespace ComponentNameCell {
void paint(QPainter &painter, const QRect &rect, const QString &label) {
  painter.save();
  painter.setFont(calculatorFont(13, 400));
  painter.setPen(CalculatorColors::current().secondary);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(label, Qt::ElideRight, rect.width()));
  painter.restore();
}
} // namespace ComponentNameCell

// --- Fields ---

void showStart(QLineEdit &field) {
  if (!field.hasFocus())
    field.setCursorPosition(0);
}

ZeroValueSelectAll::ZeroValueSelectAll(QLineEdit *field) : QObject(field), m_field(field) {
  field->installEventFilter(this);
}

bool ZeroValueSelectAll::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_field && event->type() == QEvent::FocusIn && isZeroValue(m_field->text()))
    // After the focus change: a mouse press would otherwise place the cursor over the selection.
    QTimer::singleShot(0, this, [this] {
      if (m_field && m_field->hasFocus() && isZeroValue(m_field->text()))
        m_field->selectAll();
    });
  return false;
}

namespace {
// Every keystroke stays in the field (nothing is refused as typed); only a number reads.
class CellNumberValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString &input, int &) const override {
    return parseCalculatorCellValue(input) ? Acceptable : Intermediate;
  }
};
} // namespace

CalculatorEditCell::CalculatorEditCell(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  setFixedHeight(30);
  setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  setValidator(new CellNumberValidator(this));
  new ZeroValueSelectAll(this);
  connect(this, &QLineEdit::textChanged, this, &CalculatorEditCell::restyle);
  connect(this, &QLineEdit::textChanged, this, &CalculatorEditCell::fitMargins);
  fitMargins();
}

void CalculatorEditCell::resizeEvent(QResizeEvent *event) {
  QLineEdit::resizeEvent(event);
  fitMargins();
}

void CalculatorEditCell::fitMargins() {
  // 8 each side where the column allows; a narrow (phone) column gives them up before the
  // number scrolls out of sight.
  const int spare = width() - fontMetrics().horizontalAdvance(text()) - 6;
  const int side = std::clamp(spare / 2, 0, 8);
  if (textMargins().left() != side)
    setTextMargins(side, 4, side, 4);
}

void CalculatorEditCell::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  showStart(*this);
}

void CalculatorEditCell::restyle() {
  const bool invalid = isInvalid();
  if (invalid == m_styledInvalid)
    return;
  m_styledInvalid = invalid;
  setAccessibleDescription(invalid ? kInvalid : QString());
  setToolTip(invalid ? kInvalid : QString());
  setStyleSheet(invalid ? QString("QLineEdit { border: 1px solid %1; border-radius: 4px; }")
                              .arg(AppTheme::current().errorText.name())
                        : QString());
}

PricingModeSwitch::PricingModeSwitch(PricingMode mode, std::function<void(PricingMode)> onChanged,
                                     QWidget *parent)
    : QToolButton(parent), m_mode(mode) {
  const QString label = pricingModeLabel(mode);
  setText(label);
  setToolTip("How this measurement is priced");
  setAccessibleName("Priced " + label.toLower());
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setLayoutDirection(Qt::RightToLeft); // the arrow after the label
  setIconSize({18, 18});
  setFixedHeight(24);
  setFont(appFont(11, 500));
  setPopupMode(QToolButton::InstantPopup);
  followTheme(this, [this] {
    const CalculatorColors colors = CalculatorColors::current();
    setIcon(QIcon(AppIcons::material("arrow_drop_down", 18, colors.secondary)));
    setStyleSheet(QString("QToolButton { border: 1px solid %1; border-radius: 12px; padding: 0 "
                          "2px 0 8px; color: %2; } QToolButton::menu-indicator { image: none; }")
                      .arg(colors.outline.name(), colors.secondary.name()));
  });
  auto *menu = new QMenu(this);
  keepMenuWithinWindow(*menu, *this);
  for (PricingMode option : {PricingMode::whole, PricingMode::parts}) {
    QAction *action = menu->addAction(pricingModeLabel(option));
    action->setCheckable(true);
    action->setChecked(option == mode);
    // Run once the menu has closed: the change rebuilds the cell that holds this switch.
    onMenuChoice(action, this, [onChanged, option, mode] {
      if (option != mode)
        onChanged(option);
    });
  }
  setMenu(menu);
}

PerimeterNameCell::PerimeterNameCell(const QString &label, const WallHeightField &field,
                                     QWidget *parent)
    : QWidget(parent), m_labelLead(new QSpacerItem(0, 0, QSizePolicy::Fixed)),
      m_label(new QLabel(label)), m_labelTrail(new QSpacerItem(0, 0, QSizePolicy::Fixed)),
      m_input(new QLineEdit), m_suffix(new QLabel), m_error(new QLabel) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(2);
  m_label->setFont(appFont(13, 600));
  // Elided to the room the row's marks and controls leave (a phone's part row has little).
  m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_label->installEventFilter(this);
  m_name = label;
  auto *nameLine = new QHBoxLayout;
  nameLine->setSpacing(0);
  nameLine->addSpacerItem(m_labelLead);
  nameLine->addWidget(m_label, 1);
  nameLine->addSpacerItem(m_labelTrail);
  layout->addLayout(nameLine);
  auto *caption = new QLabel("Wall height (optional)");
  caption->setFont(appFont(11, 400));
  caption->setWordWrap(true);
  followTextColor(caption, &AppTheme::secondaryText);
  layout->addWidget(caption);
  auto *line = new QHBoxLayout;
  line->setSpacing(4);
  // 84 wide, and never so narrow that its hint is cut.
  m_input->setPlaceholderText(field.hint());
  m_input->setFixedWidth(
      std::max(84, QFontMetrics(m_input->font()).horizontalAdvance(field.hint()) + kFieldChrome));
  m_input->setAccessibleName("Wall height of " + label);
  m_input->installEventFilter(this);
  line->addWidget(m_input);
  m_suffix->setFont(appFont(11, 400));
  line->addWidget(m_suffix);
  line->addStretch();
  layout->addLayout(line);
  m_error->setFont(appFont(11, 400));
  followTextColor(m_error, &AppTheme::errorText);
  m_error->setWordWrap(true);
  layout->addWidget(m_error);
  connect(m_input, &QLineEdit::textEdited, this, &PerimeterNameCell::edited);
  connect(m_input, &QLineEdit::returnPressed, this, &PerimeterNameCell::committed);
  refresh(field);
  followTheme(this, [this] { restyle(); });
}

void PerimeterNameCell::setLabel(const QString &label) {
  if (m_name == label)
    return;
  m_name = label;
  elideLabel();
  m_input->setAccessibleName("Wall height of " + label);
}

void PerimeterNameCell::elideLabel() {
  const QString shown = m_label->fontMetrics().elidedText(m_name, Qt::ElideRight, m_label->width());
  if (m_label->text() != shown)
    m_label->setText(shown);
}

void PerimeterNameCell::setLabelInsets(int left, int right, int lineHeight) {
  if (m_label->minimumHeight() != lineHeight)
    m_label->setMinimumHeight(lineHeight);
  if (m_labelLead->sizeHint().width() == left && m_labelTrail->sizeHint().width() == right)
    return;
  m_labelLead->changeSize(left, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  m_labelTrail->changeSize(right, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  layout()->invalidate();
}

QString PerimeterNameCell::suffix() const { return m_suffix->text(); }

QString PerimeterNameCell::error() const { return m_error->text(); }

void PerimeterNameCell::refresh(const WallHeightField &field, bool keepText) {
  if (!keepText && m_input->text() != field.text()) {
    m_input->setText(field.text());
    showStart(*m_input);
  }
  m_suffix->setText(field.suffix());
  m_error->setText(field.error());
  m_error->setVisible(!field.error().isEmpty());
  restyle();
}

void PerimeterNameCell::restyle() {
  // Style sheets are costly to apply: only when the look changes.
  const QString key = m_error->text().isEmpty() ? AppTheme::current().border.name()
                                                : AppTheme::current().errorText.name();
  if (key == m_styledBorder)
    return;
  m_styledBorder = key;
  const QString border = m_error->text().isEmpty() ? AppTheme::current().border.name()
                                                   : AppTheme::current().errorText.name();
  m_input->setStyleSheet(
      QString("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 7px 8px; }")
          .arg(border));
}

bool PerimeterNameCell::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_label && event->type() == QEvent::Resize)
    elideLabel();
  if (watched == m_input) {
    if (event->type() == QEvent::FocusOut) {
      // After the focus change: it comes while a screen is being shown or hidden, and a commit
      // redraws what watches the calculator.
      QTimer::singleShot(0, this, &PerimeterNameCell::committed);
      showStart(*m_input);
    } else if (event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      emit escaped();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
