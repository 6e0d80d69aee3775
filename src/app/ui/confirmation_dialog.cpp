/*
 * Lays out a confirmation dialog and runs the asynchronous work behind its confirm button.
 * showConfirmedWork() puts the work, its callbacks and a weak pointer to the dialog into one
 * shared state, held by the button handlers and the running coroutine. Confirming shows the
 * loading state and awaits the work; success closes the dialog, while an exception shows its
 * message and leaves the dialog open for another try.
 */
#include "app/ui/confirmation_dialog.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

// The buttons only call back; closing the dialog is up to the callbacks. Both must be set, since
// calling an empty std::function throws.
ConfirmationDialog::ConfirmationDialog(const Content &content, std::function<void()> onConfirm,
                                       std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_confirm(new PrimaryButton(content.confirmLabel)) {
  const bool phone = layoutAround(parent ? parent : this).formFactor == DeviceFormFactor::phone;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 24);
  layout->setSpacing(0);

  QToolButton *close = makeCloseButton();
  connect(close, &QToolButton::clicked, this, [onCancel] { onCancel(); });
  layout->addWidget(close, 0, Qt::AlignRight);

  // The drawing takes half the disc: on a phone 20 px inside 40, elsewhere 32 inside 64. A radius
  // of half the side makes the square label round.
  const int iconSize = phone ? 40 : 64;
  auto *icon = new QLabel;
  icon->setPixmap(AppIcons::svg(content.iconAsset, QSize(iconSize, iconSize) / 2,
                                QColor::fromRgba(kConfirmColor)));
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(iconSize, iconSize);
  icon->setStyleSheet(QString("background: %1; border-radius: %2px;")
                          .arg(AppColors::red(50).name(), QString::number(iconSize / 2)));
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  layout->addSpacing(phone ? 12 : 20);

  auto *title = new QLabel(content.title);
  title->setObjectName("dialogTitle");
  title->setFont(appFont(phone ? 18 : 22, 700));
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  layout->addSpacing(8);
  auto *message = new QLabel(content.message);
  message->setObjectName("dialogMessage");
  message->setFont(appFont(14));
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  followTextColor(message, &AppTheme::secondaryText);
  layout->addWidget(message);
  layout->addSpacing(24);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto *cancel = new QPushButton(content.cancelLabel);
  cancel->setObjectName("cancelButton");
  cancel->setProperty("variant", "outlined");
  cancel->setCursor(Qt::PointingHandCursor);
  connect(cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
  m_confirm->setObjectName("confirmButton");
  m_confirm->setProperty("variant", "danger");
  connect(m_confirm, &QPushButton::clicked, this, [onConfirm] { onConfirm(); });
  buttons->addWidget(cancel, 1);
  buttons->addWidget(m_confirm, 1);
  layout->addLayout(buttons);
}

void ConfirmationDialog::setLoading(bool loading) { m_confirm->setLoading(loading); }
bool ConfirmationDialog::isLoading() const { return m_confirm->isLoading(); }

namespace {

// The QPointer turns null once the dialog is destroyed, so onLoading still hears the state after
// that.
struct ConfirmedWork {
  QPointer<ConfirmationDialog> dialog;
  std::function<QCoro::Task<void>()> work;
  QString failurePrefix;
  std::function<void(bool)> onLoading;

  void setLoading(bool loading) const {
    if (dialog)
      dialog->setLoading(loading);
    if (onLoading)
      onLoading(loading);
  }
};

// The work outlives the menu or screen that asked; the dialog may go first.
QCoro::Task<void> runConfirmedWork(std::shared_ptr<ConfirmedWork> run) {
  // The confirm button's loading state doubles as the guard against a second press starting the
  // work twice.
  if (!run->dialog || run->dialog->isLoading())
    co_return;
  run->setLoading(true);
  try {
    // The coroutine's own copy of `run` keeps the function object and its captures alive while the
    // work is suspended, even if the dialog and its handlers go.
    co_await run->work();
    run->setLoading(false);
    if (run->dialog)
      ModalOverlay::pop(run->dialog);
  } catch (const std::exception &error) {
    // The message needs the dialog as its context, so it shows only while the dialog exists.
    if (run->dialog)
      Methods::showSnackbar(run->dialog, run->failurePrefix + QString::fromUtf8(error.what()));
    run->setLoading(false);
  }
}

} // namespace

void showConfirmedWork(QWidget *context, const ConfirmationDialog::Content &content,
                       std::function<QCoro::Task<void>()> work, QString failurePrefix,
                       ModalOptions options, std::function<void(bool)> onLoading) {
  auto run = std::make_shared<ConfirmedWork>(
      ConfirmedWork{{}, std::move(work), std::move(failurePrefix), std::move(onLoading)});
  // The state is made first because both handlers capture it. Its pointer does not own the dialog,
  // so the two form no ownership cycle. The dropped task still runs, as QCoro tasks start at once
  // and do not depend on the returned object.
  run->dialog = new ConfirmationDialog(
      content, [run] { runConfirmedWork(run); }, [run] { ModalOverlay::pop(run->dialog); });
  run->setLoading(false);
  // Replaces a handler already set in `options`. onLoading can hear false more than once, on
  // dismissal and again when the work ends, so it must bear repeats.
  options.onDismiss = [run] { run->setLoading(false); };
  Methods::openAdaptiveModal(context, run->dialog, std::move(options));
}

} // namespace tavrin
