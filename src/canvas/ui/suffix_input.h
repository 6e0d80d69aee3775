// A scale-form field: a 56-high filled text box with a suffix at its end that drops every
// character it does not take (typed or pasted), and its validator's message under it once the
// user has typed.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tavrin {

class SuffixInput : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 56;
  static constexpr int kRadius = 14;
  using Validator = std::function<std::optional<QString>(const QString &)>;

  // `acceptsFraction` (digits, "/" and ¼ ½ ¾ ⅛ ⅜ ⅝ ⅞) wins over `acceptsDecimal` (digits and
  // "."); with neither only digits pass. `accessibleName` names the text box.
  SuffixInput(const QString &text, const QString &hint, const QString &suffix, bool acceptsDecimal,
              bool acceptsFraction, Validator validator, const QString &accessibleName,
              QWidget *parent = nullptr);

  QString text() const;
  void setText(const QString &text);
  QLineEdit *lineEdit() const { return m_edit; }
  // Runs the validator and shows its message; true when it passes.
  bool validate();
  // The validator's answer, shown or not.
  bool isValid() const;
  QString errorText() const;

signals:
  void textChanged();
  void focusLost();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void showError(const std::optional<QString> &error);
  void restyle();

  QLineEdit *m_edit;
  QLabel *m_suffix;
  QLabel *m_error;
  Validator m_validator;
  bool m_interacted = false;
};

} // namespace tavrin
