// A form field: a label above a pill-shaped line edit, an error line under it after validation,
// and for passwords a visibility toggle.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace tavrin {

class CustomTextField : public QWidget {
  Q_OBJECT
public:
  // The error text for a value, none when it is valid.
  using Validator = std::function<std::optional<QString>(const QString &)>;

  CustomTextField(const QString &label, const QString &hint, QWidget *parent = nullptr);

  QLineEdit *lineEdit() const { return m_edit; }
  QString text() const;
  void setValidator(Validator validator) { m_validator = std::move(validator); }
  // Runs the validator and shows its error; true when valid.
  bool validate();
  QString errorText() const;

  // Hides the text, with a toggle at the end of the field that shows it again.
  void setObscured(bool obscured);
  bool isObscured() const;
  // Widgets before and after the text inside the field's row.
  void setPrefix(QWidget *widget);
  void setSuffix(QWidget *widget);

signals:
  void obscuredChanged(bool obscured);

private:
  void refreshToggle();

  QLineEdit *m_edit;
  QLabel *m_error;
  QHBoxLayout *m_row;
  QAction *m_toggle = nullptr;
  Validator m_validator;
};

} // namespace tavrin
