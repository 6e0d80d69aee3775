// The name form (with optional cost and markup) of the build-item dialogs, also used as a plain
// one-field name form. One submission runs at a time; the form closes its modal once the
// submission completes and stays open when it fails.
#pragma once

#include "support/task_scope.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin {

class CustomTextField;
class PrimaryButton;

class CreateBuildItemVeiw : public QWidget {
  Q_OBJECT
public:
  struct Submission {
    QString name;
    std::optional<double> cost;   // none when empty or not a number
    std::optional<double> markup; // likewise
  };
  using Submit = std::function<QCoro::Task<void>(Submission)>;

  struct Options {
    QString title;
    QString buttonLabel;
    QString initialName;
    std::optional<double> initialCost;
    std::optional<double> initialMarkup;
    bool showCost = false;
    bool showMarkup = false;
    QString nameHint = QStringLiteral("name of item");
  };

  CreateBuildItemVeiw(Options options, Submit submit, QWidget *parent = nullptr);

  CustomTextField *nameField() const { return m_name; }
  CustomTextField *costField() const { return m_cost; }
  CustomTextField *markupField() const { return m_markup; }
  PrimaryButton *submitButton() const { return m_button; }
  bool isSubmitting() const { return m_busy; }
  // The typed amount as a plain decimal after trimming; none when it is not one.
  static std::optional<double> amountFrom(const QString &text);

private:
  QCoro::Task<void> submitForm();

  Submit m_submit;
  CustomTextField *m_name;
  CustomTextField *m_cost = nullptr;
  CustomTextField *m_markup = nullptr;
  PrimaryButton *m_button;
  bool m_busy = false;
  TaskScope m_tasks; // last: a submission that ends after the form closed touches nothing of it
};

} // namespace tavrin
