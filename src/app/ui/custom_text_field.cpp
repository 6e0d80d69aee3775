/*
 * Builds a labelled line edit with an error line below it and keeps the three in step. The
 * constructor lays out the widgets, validate() passes the current text to the stored validator and
 * shows or hides the error label, and errorText() reads the result back from that label. The line
 * edit's echo mode is the one record of whether the text is hidden, so the toggle's icon and text
 * are derived from it after each switch.
 */
#include "app/ui/custom_text_field.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavrin {

CustomTextField::CustomTextField(const QString &label, const QString &hint, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit), m_error(new QLabel), m_row(new QHBoxLayout) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  if (!label.isEmpty()) {
    auto *title = new QLabel(label);
    title->setFont(appFont(16, 500));
    title->setBuddy(m_edit);
    layout->addWidget(title);
  }
  // Screen readers get the hint as the field's name when there is no visible label.
  m_edit->setAccessibleName(label.isEmpty() ? hint : label);
  m_edit->setPlaceholderText(hint);
  m_edit->setFont(appFont(14));
  m_edit->setMinimumHeight(44);
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->addWidget(m_edit, 1);
  layout->addLayout(m_row);
  m_error->setObjectName("fieldError");
  m_error->setFont(appFont(12));
  followTheme(m_error, [this] {
    m_error->setStyleSheet(QString("color: %1;").arg(AppTheme::current().errorText.name()));
  });
  m_error->hide();
  layout->addWidget(m_error);
}

QString CustomTextField::text() const { return m_edit->text(); }

bool CustomTextField::validate() {
  // Without a validator there is no error, so the field counts as valid.
  const std::optional<QString> error = m_validator ? m_validator(text()) : std::nullopt;
  m_error->setText(error.value_or(QString()));
  m_error->setVisible(error.has_value());
  return !error;
}

QString CustomTextField::errorText() const {
  // Asks isHidden() and not isVisible(), so an error is still reported while the form around the
  // field is not on screen.
  return m_error->isHidden() ? QString() : m_error->text();
}

void CustomTextField::setObscured(bool obscured) {
  m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  // The toggle is made on the first call, even for setObscured(false), and reused after that. Its
  // press comes back through this method with the opposite state, so obscuredChanged is emitted
  // for presses and for direct calls alike.
  if (!m_toggle) {
    m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_toggle->setObjectName("visibilityToggle");
    connect(m_toggle, &QAction::triggered, this, [this] { setObscured(!isObscured()); });
    followTheme(m_toggle, [this] { refreshToggle(); });
  }
  refreshToggle();
  emit obscuredChanged(obscured);
}

bool CustomTextField::isObscured() const { return m_edit->echoMode() == QLineEdit::Password; }

void CustomTextField::refreshToggle() {
  // The eye shows what a press does: open to show the text, struck through to hide it.
  m_toggle->setIcon(AppIcons::material(isObscured() ? "visibility" : "visibility_off", 20,
                                       AppTheme::current().secondaryText));
  m_toggle->setText(isObscured() ? "Show password" : "Hide password");
}

// Inserts at index 0, so a second prefix lands before the first, while suffixes line up in the
// order they are added.
void CustomTextField::setPrefix(QWidget *widget) { m_row->insertWidget(0, widget); }
void CustomTextField::setSuffix(QWidget *widget) { m_row->addWidget(widget); }

} // namespace tavrin
