// A question with two equal buttons: cancel (outlined) and a red confirm that spins while its
// work runs, under an icon and title, with a close button at the top right.
#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace tavrin {

class PrimaryButton;

class ConfirmationDialog : public QWidget {
  Q_OBJECT
public:
  struct Content {
    QString iconAsset;
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
  };
  static constexpr QRgb kConfirmColor = 0xFFFF3B30;

  // The close button and cancel call `onCancel`.
  ConfirmationDialog(const Content &content, std::function<void()> onConfirm,
                     std::function<void()> onCancel, QWidget *parent = nullptr);
  void setLoading(bool loading);
  bool isLoading() const;
  PrimaryButton *confirmButton() const { return m_confirm; }

private:
  PrimaryButton *m_confirm;
};

struct ModalOptions;

// Shows the dialog in an adaptive modal over `context`. Confirming runs `work` with the confirm
// button spinning (a second confirm meanwhile does nothing) and closes the modal when it
// succeeds; a failure shows `failurePrefix` + the error as a snackbar and keeps the modal open.
// `onLoading` hears every change of the loading state, which ends false however the modal ends.
void showConfirmedWork(QWidget *context, const ConfirmationDialog::Content &content,
                       std::function<QCoro::Task<void>()> work, QString failurePrefix,
                       ModalOptions options, std::function<void(bool)> onLoading = {});

} // namespace tavrin
