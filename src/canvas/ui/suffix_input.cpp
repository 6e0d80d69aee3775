/*
 * A one-line input with a unit label inside its right end and an error line beneath. Each change
 * to the text passes the character filter first; the validator then judges the filtered text and
 * returns an error message, or nothing when the text is good. Errors appear while the user types
 * and when focus leaves a field that has been edited, so an untouched field shows none on its own.
 * The owner can check validity silently or make the error show.
 */
#include "canvas/ui/suffix_input.h"

#include "app/ui/app_theme.h"
#include "canvas/model/scale_form_rules.h"
#include "shared/ui/toolbar_button.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

namespace tavrin {

namespace {

// Keeps only the characters a field takes; the rest of a typed or pasted text is dropped.
class CharacterFilter : public QValidator {
public:
  CharacterFilter(bool decimal, bool fraction, QObject *parent)
      : QValidator(parent), m_decimal(decimal), m_fraction(fraction) {}
  State validate(QString &input, int &pos) const override {
    const QString kept = filterScaleInput(input, m_decimal, m_fraction);
    if (kept != input) {
      // The cursor moves back by the number of characters dropped before it. If the filter drops
      // the letter in "1a2" with the cursor at 2, "1a" becomes "1" and the cursor lands at 1.
      pos = int(filterScaleInput(input.left(pos), m_decimal, m_fraction).size());
      input = kept;
    }
    // Never rejects, even for empty or incomplete text: QLineEdit holds back returnPressed while
    // its validator finds the input unacceptable. Judging the value is left to the field's own
    // validator.
    return Acceptable;
  }

private:
  bool m_decimal, m_fraction;
};

} // namespace

SuffixInput::SuffixInput(const QString &text, const QString &hint, const QString &suffix,
                         bool acceptsDecimal, bool acceptsFraction, Validator validator,
                         const QString &accessibleName, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit), m_suffix(new QLabel(suffix)), m_error(new QLabel),
      m_validator(std::move(validator)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  m_edit->setObjectName("suffixInputField");
  m_edit->setAccessibleName(accessibleName);
  m_edit->setPlaceholderText(hint);
  m_edit->setFixedHeight(kHeight);
  m_edit->setFont(appFont(15, 500));
  m_edit->setValidator(new CharacterFilter(acceptsDecimal, acceptsFraction, m_edit));
  m_edit->setText(filterScaleInput(text, acceptsDecimal, acceptsFraction));
  m_edit->installEventFilter(this);
  m_suffix->setObjectName("suffixInputSuffix");
  m_suffix->setFont(appFont(14, 500));
  m_suffix->setVisible(!suffix.isEmpty());
  m_suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_suffix->setParent(m_edit); // kept at the end of the box as it resizes
  m_suffix->resize(m_suffix->sizeHint());
  // Keeps typed text clear of the suffix. A suffix 20 wide gives a margin of 36, the same distance
  // from the right edge at which eventFilter places the label's left side.
  m_edit->setTextMargins(8, 0, suffix.isEmpty() ? 8 : 16 + m_suffix->sizeHint().width(), 0);
  m_error->setObjectName("suffixInputError");
  m_error->setFont(appFont(12, 500));
  m_error->setWordWrap(true);
  m_error->hide();
  column->addWidget(m_edit);
  column->addWidget(m_error);
  // textEdited fires for user edits only, so setText neither marks the field as touched nor
  // refreshes the error; textChanged below fires for both.
  connect(m_edit, &QLineEdit::textEdited, this, [this] {
    m_interacted = true;
    validate();
  });
  connect(m_edit, &QLineEdit::textChanged, this, &SuffixInput::textChanged);
  // Return leaves the field, so it ends in the same FocusOut handling as a click elsewhere.
  connect(m_edit, &QLineEdit::returnPressed, m_edit, &QWidget::clearFocus);
  followTheme(this, [this] { restyle(); });
}

void SuffixInput::restyle() {
  const AppTheme &theme = AppTheme::current();
  // The text colours come from the palette: a style sheet colour dims the placeholder.
  // The theme's field fill; its border keeps a fill as light as the card visible.
  // The heights keep the application's field style from shrinking the box (the border is
  // outside them).
  m_edit->setStyleSheet(QString("#suffixInputField { background: %1; border: 1px solid %2; "
                                "border-radius: %3px; padding: 0 8px; min-height: %5px; "
                                "max-height: %5px; }"
                                "#suffixInputField:focus { border-color: %4; }")
                            .arg(theme.fieldFill.name(), theme.border.name())
                            .arg(kRadius)
                            .arg(QColor::fromRgba(kCanvasAccent).name())
                            .arg(kHeight - 2));
  m_suffix->setStyleSheet(
      QString("color: %1; background: transparent;").arg(theme.secondaryText.name()));
  m_error->setStyleSheet(QString("color: %1;").arg(theme.errorText.name()));
}

QString SuffixInput::text() const { return m_edit->text(); }

void SuffixInput::setText(const QString &text) { m_edit->setText(text); }

// Leaves the error line alone, unlike validate(). A field without a validator is valid whatever
// its text.
bool SuffixInput::isValid() const { return !m_validator || !m_validator(text()); }

// Asks isHidden rather than isVisible, so an error set before the window is on screen is still
// reported.
QString SuffixInput::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

bool SuffixInput::validate() {
  const auto error = m_validator ? m_validator(text()) : std::nullopt;
  showError(error);
  return !error;
}

void SuffixInput::showError(const std::optional<QString> &error) {
  m_error->setText(error.value_or(QString()));
  m_error->setVisible(error.has_value());
}

bool SuffixInput::eventFilter(QObject *watched, QEvent *event) {
  // The suffix is outside any layout, so it is placed by hand here: 16 from the right edge and
  // centred vertically.
  if (watched == m_edit && event->type() == QEvent::Resize)
    m_suffix->move(m_edit->width() - 16 - m_suffix->width(),
                   (m_edit->height() - m_suffix->height()) / 2);
  if (watched == m_edit && event->type() == QEvent::FocusOut) {
    if (m_interacted)
      validate();
    // Sent after validation, so a listener finds the error line already up to date.
    emit focusLost();
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
