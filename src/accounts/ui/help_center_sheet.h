// The help-center question sheet and the prompt offered after a ticket is stored: keep the
// ticket only, or also e-mail the question to support.
#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "support/task_scope.h"

class QLabel;
class QPlainTextEdit;

namespace tavrin {

class HelpCenterTicketController;
struct HelpCenterSubmissionResult;
class PrimaryButton;

// "Ticket registered": closes with true ("Email support") or false ("Keep ticket only").
class HelpCenterEmailPrompt : public QWidget {
  Q_OBJECT
public:
  explicit HelpCenterEmailPrompt(const QString &supportEmail, QWidget *parent = nullptr);
};

inline constexpr const char *kTicketSent = "Your ticket has been sent. We will reach out shortly.";
inline constexpr const char *kTicketFailed =
    "Unable to send your question right now. Please try again.";

class HelpCenterSheet : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMaxQuestionLength = 5000;

  HelpCenterSheet(HelpCenterTicketController &controller, const QString &title,
                  const QString &subtitle, QWidget *parent = nullptr);
  QPlainTextEdit *questionField() const { return m_question; }
  PrimaryButton *sendButton() const { return m_send; }
  QString errorText() const;
  // Validates, then submits the trimmed question.
  void submit();

private:
  void handleSubmissionState();
  QCoro::Task<void> finishSubmission(HelpCenterSubmissionResult result);
  // Shows the prompt; true when the mail application opened.
  QCoro::Task<bool> showEmailPromptAndMaybeLaunch(HelpCenterSubmissionResult result);

  QPointer<HelpCenterTicketController> m_controller;
  QPlainTextEdit *m_question;
  QLabel *m_error;
  PrimaryButton *m_send;
  TaskScope m_tasks; // last: what a prompt answered after the sheet closed asks
};

} // namespace tavrin
