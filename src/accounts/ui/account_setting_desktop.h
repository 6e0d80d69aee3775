// The desktop account settings sheet: an "Account" tab (name, e-mail, preferences) and a
// "Security" tab (password reset), with the name editor, the reset panel and its success dialog.
#pragma once

#include "accounts/ui/account_context.h"
#include "support/task_scope.h"

#include <QWidget>

#include <algorithm>

class QLabel;
class QStackedWidget;
class QTabBar;

namespace tavrin {

class CustomTextField;
class PrimaryButton;

// A close button that runs `onClose`, by default closing the modal holding `panel`.
QWidget *modalCloseButton(QWidget *panel, std::function<void()> onClose = {});

// "Change name": a "Name" field and "Save", which hands the trimmed, non-blank name on.
class EditNamePanel : public QWidget {
  Q_OBJECT
public:
  EditNamePanel(const QString &currentName, std::function<void(QString)> onSubmit,
                QWidget *parent = nullptr);
  CustomTextField *nameField() const { return m_name; }
  void save();

private:
  CustomTextField *m_name;
  std::function<void(QString)> m_onSubmit;
};

class AccountTabView : public QWidget {
  Q_OBJECT
public:
  explicit AccountTabView(const AccountContext &context, QWidget *parent = nullptr);
  // Opens the name editor in a modal.
  void editName();
  // Renames (nothing for a blank or unchanged name) and closes the modal of `panel`.
  QCoro::Task<void> onNameSubmitted(QString newName, QPointer<QWidget> panel);

private:
  void refreshUser();

  AccountContext m_context;
  QLabel *m_name;
  QLabel *m_email;
  TaskScope m_tasks; // last: a name typed after the view went is not sent
};

class SecurityTabBody : public QWidget {
  Q_OBJECT
public:
  explicit SecurityTabBody(const AccountContext &context, QWidget *parent = nullptr);
  // Opens the reset panel as a dialog.
  void openForgetPassword();

private:
  AccountContext m_context;
};

inline constexpr const char *kResetLinkFailed = "Couldn’t send reset link. Please try again.";

// "Forgot Password": the e-mail (the user's to begin with) and "Send reset link".
class ForgetPasswordView : public QWidget {
  Q_OBJECT
public:
  explicit ForgetPasswordView(const AccountContext &context, QWidget *parent = nullptr);
  CustomTextField *emailField() const { return m_email; }
  // Sends to the trimmed address (nothing when blank); on success swaps this panel for the
  // success dialog, on failure shows the snackbar.
  QCoro::Task<void> send();

private:
  AccountContext m_context;
  CustomTextField *m_email;
  PrimaryButton *m_send;
  TaskScope m_tasks; // last: a send that ends after the view closed touches nothing of it
};

// "Check your email" with the address; the close button and "Got it" close it.
class PasswordResetSuccessDialog : public QWidget {
  Q_OBJECT
public:
  explicit PasswordResetSuccessDialog(const QString &email, QWidget *parent = nullptr);
};

class AccountSettingDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTabCount = 2;
  // `initialTab` outside the tabs is clamped to the nearest one.
  AccountSettingDesktop(const AccountContext &context, int initialTab, QWidget *parent = nullptr);
  static int clampTab(int index) { return std::clamp(index, 0, kTabCount - 1); }
  int currentTab() const;
  void setCurrentTab(int index);
  // Closes the modal holding the sheet; outside a modal pops the route, else goes to projects.
  void closeSheet();
  // The header over the taller page's whole height: the dialog gives what the window allows and
  // the page scrolls the rest.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

private:
  AccountContext m_context;
  QWidget *m_header = nullptr;
  QTabBar *m_tabs;
  QStackedWidget *m_pages;
};

} // namespace tavrin
