/*
 * Takes a support question, sends it through a ticket controller and then offers to continue by
 * email. submit starts the request without waiting for it; the outcome comes back through the
 * controller's stateChanged signal to handleSubmissionState, which shows progress, reports an
 * error or goes on to finishSubmission. That coroutine waits for the email prompt's answer, closes
 * the sheet and resets the controller. The sheet can go away during that wait, so the coroutines
 * keep their own handle on the controller and check the sheet's lifetime before they touch it
 * again.
 */
#include "accounts/ui/help_center_sheet.h"

#include "accounts/model/accounts_log.h"
#include "accounts/model/help_center.h"
#include "accounts/ui/account_context.h"
#include "accounts/ui/account_widgets.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/keyboard_actions_helper.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin {
HelpCenterEmailPrompt::HelpCenterEmailPrompt(const QString &supportEmail, QWidget *parent)
    : QWidget(parent) {
  setObjectName("helpCenterEmailPrompt");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 12, 20, 12);
  column->setSpacing(12);
  auto *support = new QLabel;
  support->setPixmap(AppIcons::material("support_agent", 40, AppColors::blue(500)));
  support->setAlignment(Qt::AlignCenter);
  column->addWidget(support);
  auto *title = textLabel("Ticket registered", 20, 700, "promptTitle");
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  for (const char *line :
       {"Your question has been registered in the Tavrin Help Center.",
        "For faster support, you can also email us directly from your inbox. We’ll pre-fill the "
        "email with your question."}) {
    auto *label = textLabel(line, 14, 400);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
  }
  auto *box = new QWidget;
  box->setObjectName("supportEmailBox");
  // The selector names the box, so the border is not applied to the icon and label inside it.
  box->setStyleSheet(QString("#supportEmailBox { border: 1px solid %1; border-radius: 12px; }")
                         .arg(AppTheme::current().border.name()));
  auto *boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(12, 10, 12, 10);
  boxRow->addWidget(assetPicture("assets/svgs/email_sign.svg", QSize(20, 20)));
  auto *address = new QLabel;
  address->setObjectName("supportEmail");
  address->setFont(appFont(14, 600));
  // The ignored width hint keeps a long address from widening the prompt; the tooltip still gives
  // it in full.
  address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  address->setText(supportEmail);
  address->setToolTip(supportEmail);
  boxRow->addWidget(address, 1);
  column->addWidget(box);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto *keep = new PrimaryButton("Keep ticket only");
  keep->setObjectName("keepTicketButton");
  keep->setProperty("variant", "outlined");
  auto *email = new PrimaryButton("Email support");
  email->setObjectName("emailSupportButton");
  // The value popped is the prompt's answer: true asks for the email app, false keeps the ticket
  // only.
  connect(keep, &QPushButton::clicked, this, [this] { ModalOverlay::pop(this, false); });
  connect(email, &QPushButton::clicked, this, [this] { ModalOverlay::pop(this, true); });
  buttons->addWidget(keep, 1);
  buttons->addWidget(email, 1);
  column->addLayout(buttons);
}

HelpCenterSheet::HelpCenterSheet(HelpCenterTicketController &controller, const QString &title,
                                 const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_question(new QPlainTextEdit),
      m_error(textLabel({}, 12, 400, "questionError")), m_send(new PrimaryButton("Send question")) {
  setObjectName("helpCenterSheet");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(10, 16, 10, 16);
  column->setSpacing(8);
  auto *header = new QHBoxLayout;
  header->addWidget(assetPicture("assets/svgs/shared/questionmark_fill.svg", QSize(32, 32)));
  header->addStretch(1);
  auto *close = new TavrinCircleIconButton("assets/svgs/shared/close.svg", {}, 32);
  close->setAccessibleName("Close");
  close->setObjectName("closeButton");
  connect(close, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  header->addWidget(close);
  column->addLayout(header);
  column->addWidget(textLabel(title, 20, 700, "sheetTitle"));
  auto *sub = textLabel(subtitle, 14, 400, "sheetSubtitle");
  followTextColor(sub, &AppTheme::secondaryText);
  column->addWidget(sub);
  column->addSpacing(8);
  column->addWidget(textLabel("Question", 14, 600));
  m_question->setObjectName("questionField");
  m_question->setPlaceholderText("Enter question");
  m_question->setAccessibleName("Question");
  m_question->setFixedHeight(140);
  m_question->setFont(appFont(14));
  connect(m_question, &QPlainTextEdit::textChanged, this, [this] {
    // A question is text a person types; longer pastes are cut.
    if (m_question->toPlainText().size() > kMaxQuestionLength) {
      // setPlainText emits textChanged again, but by then the text is at the limit, so the nested
      // call does nothing. It also resets the cursor, which is why the cursor is moved to the end
      // and set again; otherwise typing would go on at the start.
      QTextCursor cursor = m_question->textCursor();
      m_question->setPlainText(m_question->toPlainText().left(kMaxQuestionLength));
      cursor.movePosition(QTextCursor::End);
      m_question->setTextCursor(cursor);
    }
  });
  column->addWidget(m_question);
  column->addWidget(KeyboardActionsHelper::singleField(m_question));
  followTextColor(m_error, &AppTheme::errorText);
  m_error->hide();
  column->addWidget(m_error);
  column->addSpacing(8);
  m_send->setObjectName("sendQuestionButton");
  m_send->setFixedHeight(56);
  connect(m_send, &QPushButton::clicked, this, &HelpCenterSheet::submit);
  column->addWidget(m_send);
  column->addSpacing(62);
  // Only later changes are handled: a state the controller already holds when the sheet is built
  // is not read here.
  connect(&controller, &HelpCenterTicketController::stateChanged, this,
          &HelpCenterSheet::handleSubmissionState);
}

// isVisible is also false while the sheet itself is hidden, so the result is empty then even if an
// error was set.
QString HelpCenterSheet::errorText() const { return m_error->isVisible() ? m_error->text() : ""; }

void HelpCenterSheet::submit() {
  const QString question = m_question->toPlainText().trimmed();
  // The text is set on each submit and only its visibility depends on the question, so a valid
  // question hides an earlier error. A question of spaces alone is trimmed to nothing and counts
  // as missing.
  m_error->setText("Please enter your question");
  m_error->setVisible(question.isEmpty());
  if (question.isEmpty() || !m_controller)
    return;
  m_question->clearFocus();
  runDetached(m_controller->submitQuestion(question), "submitQuestion");
}

void HelpCenterSheet::handleSubmissionState() {
  if (!m_controller)
    return;
  const HelpCenterTicketController::State state = m_controller->state();
  // Runs for each state, so any state other than loading takes the button out of its busy look.
  m_send->setLoading(state.kind == HelpCenterTicketController::State::Kind::loading);
  // After an error the sheet stays open with the question still in the field, ready to be sent
  // again.
  if (state.kind == HelpCenterTicketController::State::Kind::error) {
    qCWarning(lcAccounts).noquote() << "HelpCenterSheet: submit error -> " + state.error + "\n";
    Methods::showSnackbar(this, kTicketFailed, AppColors::red(500));
    m_controller->reset();
    return;
  }
  if (state.kind == HelpCenterTicketController::State::Kind::data && state.result) {
    // After the controller's own notification has finished.
    const HelpCenterSubmissionResult result = *state.result;
    // The result is copied into the timer's function, so it does not depend on the controller's
    // state when the timer fires. The sheet is the timer's context: if it is destroyed first, the
    // call is dropped.
    QTimer::singleShot(0, this, [this, result] {
      runDetached(finishSubmission(result), "Help center submission");
    });
  }
}

// The result is taken by value because the coroutine outlives the timer function that starts it; a
// reference would dangle after the first wait.
QCoro::Task<void> HelpCenterSheet::finishSubmission(HelpCenterSubmissionResult result) {
  // The ticket is sent: the controller is reset also when the sheet closed meanwhile.
  const TaskScope::Lifetime sheet = m_tasks.lifetime();
  // A local copy lives in the coroutine's frame, so it can be read after the sheet and its members
  // are gone. It turns null if the controller is destroyed.
  QPointer<HelpCenterTicketController> controller = m_controller;
  const bool launched = co_await showEmailPromptAndMaybeLaunch(result);
  if (!sheet.ended()) {
    // False covers a kept ticket, a prompt closed without an answer and an email app that did not
    // open.
    if (!launched)
      Methods::showSnackbar(this, kTicketSent);
    ModalOverlay::pop(this);
  }
  if (controller)
    controller->reset();
}

// Returns true only when the user chose email and the controller reported that the email app
// opened.
QCoro::Task<bool>
HelpCenterSheet::showEmailPromptAndMaybeLaunch(HelpCenterSubmissionResult result) {
  const TaskScope::Lifetime sheet = m_tasks.lifetime();
  QPointer<HelpCenterTicketController> controller = m_controller;
  ModalOptions options;
  options.maxWidth = 452;
  const QVariant answer = co_await Methods::showAdaptiveModal(
      this, new HelpCenterEmailPrompt(result.supportEmail), std::move(options));
  // A prompt closed without a value gives an invalid QVariant, which reads as false, the same as
  // keeping the ticket. The controller is tested again because it may have been destroyed during
  // the wait.
  if (answer.toBool() != true || !controller)
    co_return false;
  // Goes through the local pointer rather than the member, so the email can still open when the
  // sheet has ended; only the message below needs the sheet.
  const bool opened = controller->launchSupportEmail(result.supportEmail, result.ticket.question);
  if (!opened && !sheet.ended())
    Methods::showSnackbar(this, "We couldn't open your email app. Please email us at " +
                                    result.supportEmail + " manually.");
  co_return opened;
}

} // namespace tavrin
