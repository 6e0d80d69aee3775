#include "calculator/ui/calculator_cells.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/menu_choice.h"
#include "app/ui/menu_placement.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <map>
#include <utility>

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

int fittedFigureSize(const QString &text, int width, int size, int weight) {
  for (; size > kSmallestFigureSize; --size)
    // A pixel to spare: eliding measures a little wider than the advance.
    if (QFontMetrics(calculatorFont(size, weight)).horizontalAdvance(text) + 1 <= width)
      break;
  return size;
}

FittedText fitText(const QString &text, int width, int size, int weight, bool shrinks) {
  const QFont &font =
      calculatorFont(shrinks ? fittedFigureSize(text, width, size, weight) : size, weight);
  const QFontMetrics metrics(font);
  // Qt's eliding measures a little wider than the advance: a text that fits is left whole.
  return {&font, metrics.horizontalAdvance(text) <= width
                     ? text
                     : metrics.elidedText(text, Qt::ElideRight, width)};
}

namespace HeaderCell {
namespace {
// Narrow (phone) columns give up padding, down to this, and then font size, down to the
// smallest, before a word is cut.
constexpr int kLeastPadding = 4;
constexpr int kSize = 13;
constexpr int kSmallestSize = 11;

int longestWord(const QString &label, int size) {
  const QFontMetrics metrics(calculatorFont(size, 600));
  int longest = 0;
  for (const QString &word : label.split(' ', Qt::SkipEmptyParts))
    longest = std::max(longest, metrics.horizontalAdvance(word));
  return longest;
}
} // namespace

int need(const QString &label) { return longestWord(label, kSmallestSize) + 1 + 2 * kLeastPadding; }

void paint(QPainter &painter, const QRect &rect, const QString &label, Qt::Alignment alignment) {
  painter.save();
  int size = kSize;
  while (size > kSmallestSize && longestWord(label, size) + 1 > rect.width() - 2 * kLeastPadding)
    --size;
  painter.setFont(calculatorFont(size, 600));
  painter.setPen(CalculatorColors::current().text);
  const QFontMetrics metrics = painter.fontMetrics();
  const int longest = longestWord(label, size);
  // Narrow (phone) columns give up padding before the words are cut, and a heading wrapped to
  // two lines gives up height.
  const int padding = std::clamp((rect.width() - longest) / 2, kLeastPadding, 12);
  const int lines = metrics
                        .boundingRect(QRect(0, 0, std::max(1, rect.width() - 2 * padding), 1 << 20),
                                      Qt::TextWordWrap, label)
                        .height();
  const int vertical = std::clamp((rect.height() - lines) / 2, 4, 12);
  const QRect inner = rect.adjusted(padding, vertical, -padding, -vertical);
  // Whole while its words fit on two lines; elided past that.
  const bool whole = longest <= inner.width() && lines <= 2 * metrics.lineSpacing();
  const QString shown =
      whole ? label
            : metrics.elidedText(label, Qt::ElideRight,
                                 longest > inner.width() ? inner.width() : inner.width() * 2);
  painter.drawText(inner, int(alignment | Qt::AlignVCenter) | Qt::TextWordWrap, shown);
  painter.restore();
}
} // namespace HeaderCell

namespace CenterCell {
namespace {
constexpr int kLeastPadding = 2;
struct Fitted {
  FittedText text;
  QRect inner;
};
// Narrow (phone) columns give up padding (down to 2), and then a number gives up font size,
// before anything is cut; other text is elided.
Fitted fit(const QRect &rect, const QString &text) {
  bool number = false;
  text.toDouble(&number);
  const int advance = QFontMetrics(calculatorFont(13, 500)).horizontalAdvance(text) + 1;
  const int padding = std::clamp((rect.width() - advance) / 2, kLeastPadding, 8);
  const QRect inner = rect.adjusted(padding, 10, -padding, -10);
  return {fitText(text, inner.width(), 13, 500, number), inner};
}
} // namespace

QString shown(const QRect &rect, const QString &text) { return fit(rect, text).text.text; }

int need(const QString &text) {
  bool number = false;
  text.toDouble(&number);
  const int size = number ? kSmallestFigureSize : 13;
  return QFontMetrics(calculatorFont(size, 500)).horizontalAdvance(text) + 1 + 2 * kLeastPadding;
}

void paint(QPainter &painter, const QRect &rect, const QString &text, const QColor &color) {
  const Fitted fitted = fit(rect, text);
  painter.save();
  painter.setFont(*fitted.text.font);
  painter.setPen(color);
  painter.drawText(fitted.inner, Qt::AlignCenter, fitted.text.text);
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
  // On the table's cells; a colour that vanishes there gets a ring that shows.
  painter.setBrush(colorOf(measurement));
  painter.setPen(QPen(swatchOutline(colorOf(measurement), AppTheme::current().card), 1));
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
namespace {
struct Layout {
  QRectF box;
  QRectF top; // the value's line
  QRectF bottom;
  FittedText value;
};
constexpr int kLeastMargin = 2;
constexpr int kLeastPadding = 3;
// A narrow (phone) column gives up the box's margins and padding, and then the value its font
// size, before the value is cut.
Layout layOut(const QRect &rect, const QString &value) {
  const int advance = QFontMetrics(calculatorFont(13, 600)).horizontalAdvance(value) + 1;
  const int margin = std::clamp((rect.width() - advance - 16) / 2, kLeastMargin, 8);
  const QRectF box = QRectF(rect).adjusted(margin, 10, -margin, -10);
  const int padding = std::clamp(int(box.width() - advance) / 2, kLeastPadding, 8);
  const QRectF inner = box.adjusted(padding, 4, -padding, -4);
  return {box,
          {inner.left(), inner.top(), inner.width(), inner.height() / 2},
          {inner.left(), inner.center().y(), inner.width(), inner.height() / 2},
          fitText(value, int(inner.width()), 13, 600, true)};
}
} // namespace

QString shown(const QRect &rect, const QString &value) { return layOut(rect, value).value.text; }

int need(const QString &value) {
  return QFontMetrics(calculatorFont(kSmallestFigureSize, 600)).horizontalAdvance(value) + 1 +
         2 * (kLeastMargin + kLeastPadding);
}

void paint(QPainter &painter, const QRect &rect, const QString &value, const QString &caption) {
  const CalculatorColors colors = CalculatorColors::current();
  const Layout layout = layOut(rect, value);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = colors.primary;
  fill.setAlphaF(0.06);
  QColor border = colors.primary;
  border.setAlphaF(0.18);
  painter.setBrush(fill);
  painter.setPen(QPen(border, 1));
  painter.drawRoundedRect(layout.box, 6, 6);
  painter.setFont(*layout.value.font);
  painter.setPen(colors.text);
  painter.drawText(layout.top, Qt::AlignCenter, layout.value.text);
  painter.setFont(calculatorFont(11, 400));
  painter.setPen(colors.secondary);
  painter.drawText(
      layout.bottom, Qt::AlignCenter,
      painter.fontMetrics().elidedText(caption, Qt::ElideRight, int(layout.bottom.width())));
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

FittedLabel::FittedLabel(const QString &text, int size, int weight, bool figure, QWidget *parent)
    : QLabel(text, parent), m_size(size), m_weight(weight), m_figure(figure) {
  setFont(calculatorFont(size, weight));
}

FittedText FittedLabel::fitted() const {
  return fitText(text(), contentsRect().width(), m_size, m_weight, m_figure);
}

QString FittedLabel::shownText() const { return fitted().text; }

QSize FittedLabel::minimumSizeHint() const {
  // Any width: the text is fitted to what the layout gives.
  return {0, QLabel::minimumSizeHint().height()};
}

bool FittedLabel::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    if (isCut())
      QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QLabel::event(event);
}

void FittedLabel::paintEvent(QPaintEvent *) {
  const FittedText shown = fitted();
  QPainter painter(this);
  painter.setFont(*shown.font);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), int(alignment()), shown.text);
}

// --- Fields ---

void showStart(QLineEdit &field) {
  if (!field.hasFocus())
    field.setCursorPosition(0);
}

ZeroValueSelectAll::ZeroValueSelectAll(QLineEdit *field) : QObject(field), m_field(field) {
  field->installEventFilter(this);
}

bool ZeroValueSelectAll::eventFilter(QObject *watched, QEvent *event) {
  if (watched != m_field)
    return false;
  if (event->type() == QEvent::FocusIn && isZeroValue(m_field->text())) {
    m_pending = true;
    // After the focus change: a mouse press would otherwise place the cursor over the selection.
    QTimer::singleShot(0, this, [this] {
      if (m_field && m_field->hasFocus() && isZeroValue(m_field->text()))
        m_field->selectAll();
    });
  } else if (event->type() == QEvent::FocusOut) {
    m_pending = false;
  } else if (event->type() == QEvent::KeyPress && std::exchange(m_pending, false) &&
             !static_cast<QKeyEvent *>(event)->text().isEmpty() && isZeroValue(m_field->text()) &&
             !m_field->isModified()) {
    // The first key typed replaces the zero, even when it comes before the loop came round to
    // selecting it (a busy machine, a fast typist).
    m_field->selectAll();
  }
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

QString cellEditorStyle(int fontSize, bool invalid) {
  // The application's fields are padded for a form; a cell's field fills its cell.
  const AppTheme &theme = AppTheme::current();
  return QString("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 0;"
                 " min-height: 0; background: %2; font-size: %3px; font-weight: 500; }")
      .arg((invalid ? theme.errorText : theme.accentText).name(), theme.card.name())
      .arg(fontSize);
}

CalculatorEditCell::CalculatorEditCell(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  setFixedHeight(30);
  setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  setValidator(new CellNumberValidator(this));
  new ZeroValueSelectAll(this);
  connect(this, &QLineEdit::textChanged, this, &CalculatorEditCell::fit);
  restyle();
}

void CalculatorEditCell::setCellGeometry(const QRect &cell) {
  m_cell = cell;
  fit();
}

void CalculatorEditCell::fit() {
  // A number too long for its cell even at the smallest size widens the field over the cells
  // beside it while it is typed, as a spreadsheet does.
  if (m_cell.isValid() && parentWidget()) {
    const int needed =
        QFontMetrics(calculatorFont(kSmallestFigureSize, 500)).horizontalAdvance(text()) + kChrome +
        1;
    QRect target = m_cell;
    if (needed > m_cell.width()) {
      const int room = parentWidget()->width();
      const int width = std::min(needed, room);
      target.setWidth(width);
      target.moveLeft(std::clamp(m_cell.center().x() - width / 2, 0, std::max(0, room - width)));
    }
    if (geometry() != target) {
      setGeometry(target);
      raise();
    }
  }
  restyle();
}

void CalculatorEditCell::resizeEvent(QResizeEvent *event) {
  QLineEdit::resizeEvent(event);
  restyle();
}

void CalculatorEditCell::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  showStart(*this);
}

void CalculatorEditCell::restyle() {
  // What is typed shows whole while it is typed: a narrow (phone) column gives up the side
  // margins (8 each), then the font size, before the number scrolls out of sight.
  const int room = width() - kChrome;
  const int size = fittedFigureSize(text(), room, 13, 500);
  const int spare = room - QFontMetrics(calculatorFont(size, 500)).horizontalAdvance(text());
  const int side = std::clamp(spare / 2, 0, 8);
  if (textMargins().left() != side)
    setTextMargins(side, 0, side, 0);
  const bool invalid = isInvalid();
  if (invalid == m_styledInvalid && size == m_styledSize)
    return;
  // Style sheets are costly to apply: only when the look changes.
  if (invalid != m_styledInvalid) {
    setAccessibleDescription(invalid ? kInvalid : QString());
    setToolTip(invalid ? kInvalid : QString());
  }
  m_styledInvalid = invalid;
  m_styledSize = size;
  setStyleSheet(cellEditorStyle(size, invalid));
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

int PricingModeSwitch::widthFor(PricingMode mode) {
  // As the style lays a chip out (its label, the arrow, padding and border), measured once.
  static std::map<PricingMode, int> widths;
  auto it = widths.find(mode);
  if (it == widths.end())
    it = widths.emplace(mode, PricingModeSwitch(mode, {}).sizeHint().width()).first;
  return it->second;
}

int PerimeterNameCell::fieldWidth(const QString &hint) {
  return std::max(84, QFontMetrics(appFont(14)).horizontalAdvance(hint) + kFieldChrome);
}

PerimeterNameCell::PerimeterNameCell(const QString &label, const WallHeightField &field,
                                     QWidget *parent)
    : QWidget(parent), m_labelLead(new QSpacerItem(0, 0, QSizePolicy::Fixed)),
      m_label(new FittedLabel(label, 13, 600)),
      m_labelTrail(new QSpacerItem(0, 0, QSizePolicy::Fixed)), m_input(new QLineEdit),
      m_suffix(new QLabel), m_error(new QLabel) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(2);
  // Elided to the room the row's marks and controls leave (a phone's part row has little).
  m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
  m_input->setFixedWidth(fieldWidth(field.hint()));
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
  if (m_label->text() == label)
    return;
  m_label->setText(label);
  m_input->setAccessibleName("Wall height of " + label);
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
  if (watched == m_input) {
    if (event->type() == QEvent::FocusOut) {
      // After the focus change: it comes while a screen is being shown or hidden, and a commit
      // redraws what watches the calculator.
      QTimer::singleShot(0, this, &PerimeterNameCell::committed);
      showStart(*m_input);
    } else if (event->type() == QEvent::KeyPress) {
      const auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Escape) {
        emit escaped();
        return true;
      }
      // The table the field sits in would take Tab for its own cells and leave the focus here.
      const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
      if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        emit tabbed(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
