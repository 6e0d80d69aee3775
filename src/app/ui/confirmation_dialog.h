// A question with two equal buttons: cancel (outlined) and a red confirm that spins while its
// work runs, under an icon and title, with a close button at the top right.
#pragma once

#include <QWidget>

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

} // namespace tavrin
