/*
 * Builds the desktop settings sheet and the modals opened from it. The sheet pairs a tab bar with
 * a stack of scrolling pages by index. On the account page the name panel only hands its text back
 * through a callback; the page then renames the user and closes the panel, and the user holder's
 * change signal refreshes the labels. On the security page the reset panel sends the e-mail
 * itself, closes, and the success dialog opens over the same window. Slow work runs in detached
 * coroutines, so the steps after a wait rely on QPointers, locals or the task scope.
 */
#include "accounts/ui/account_setting_desktop.h"

#include "accounts/model/accounts_log.h"
#include "accounts/ui/account_widgets.h"
#include "app/model/app_router.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/settings_option_tile.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

// The panel's column, headed by its title and a close button.
QVBoxLayout *titledPanel(QWidget *panel, const QString &title, int spacing) {
  // Becomes the panel's layout, so the panel must not have one yet; callers add their fields below
  // the header.
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(spacing);
  auto *header = new QHBoxLayout;
  header->addWidget(textLabel(title, 20, 700, "panelTitle"), 1);
  header->addWidget(modalCloseButton(panel));
  column->addLayout(header);
  return column;
}

QString orDash(const QString &value) { return value.isEmpty() ? QStringLiteral("—") : value; }

// Only the sides are inset, leaving the full height to the panel. An inset of 525 asks for 1050 in
// total across the width.
ModalOptions insetSides(double inset) {
  ModalOptions options;
  options.insetPadding = QMarginsF(inset, 0, inset, 0);
  return options;
}

// Takes both arguments by value, so they live in the coroutine and the reset panel may be gone by
// now. A window that has closed shows nothing.
QCoro::Task<void> showSuccess(QPointer<QWidget> window, QString email) {
  if (window)
    co_await Methods::showDialogView(window, new PasswordResetSuccessDialog(email),
                                     insetSides(525));
}

} // namespace

// `panel` is also the context of the connection, so the handler, which may hold the bare pointer,
// cannot run once the panel is destroyed.
QWidget *modalCloseButton(QWidget *panel, std::function<void()> onClose) {
  QToolButton *close = makeCloseButton();
  if (!onClose)
    onClose = [panel] { ModalOverlay::pop(panel); };
  QObject::connect(close, &QToolButton::clicked, panel, std::move(onClose));
  return close;
}

EditNamePanel::EditNamePanel(const QString &currentName, std::function<void(QString)> onSubmit,
                             QWidget *parent)
    : QWidget(parent), m_name(new CustomTextField("Name", "Enter your Name")),
      m_onSubmit(std::move(onSubmit)) {
  setObjectName("editNamePanel");
  QVBoxLayout *column = titledPanel(this, "Change name", 16);
  m_name->lineEdit()->setText(currentName);
  column->addWidget(m_name);
  auto *save = new PrimaryButton("Save");
  save->setObjectName("saveButton");
  connect(save, &QPushButton::clicked, this, &EditNamePanel::save);
  connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, &EditNamePanel::save);
  column->addWidget(save);
}

// "  Ann " is handed on as "Ann"; a blank name does nothing and leaves the panel open. The panel
// never closes itself: that is up to the receiver of the name.
void EditNamePanel::save() {
  const QString name = m_name->text().trimmed();
  if (!name.isEmpty() && m_onSubmit)
    m_onSubmit(name);
}

AccountTabView::AccountTabView(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_name(textLabel({}, 15, 600, "nameValue")),
      m_email(textLabel({}, 15, 600, "emailValue")) {
  setObjectName("accountTabView");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(12);
  column->addWidget(assetPicture("assets/svgs/profile/background_profile.svg", QSize(72, 72)));
  // Returns the row rather than adding it, so that the name row can still take its edit button.
  const auto field = [&](const QString &label, QLabel *value) {
    auto *row = new QHBoxLayout;
    auto *caption = textLabel(label, 13, 500);
    followTextColor(caption, &AppTheme::secondaryText);
    caption->setFixedWidth(64);
    row->addWidget(caption);
    row->addWidget(value, 1);
    return row;
  };
  auto *nameRow = field("Name", m_name);
  auto *edit = new QPushButton("Edit name");
  edit->setObjectName("editNameButton");
  edit->setProperty("variant", "text");
  edit->setCursor(Qt::PointingHandCursor);
  connect(edit, &QPushButton::clicked, this, &AccountTabView::editName);
  nameRow->addWidget(edit);
  column->addLayout(nameRow);
  column->addLayout(field("Email", m_email));
  column->addSpacing(8);
  column->addWidget(new PreferenceRows(m_context));
  column->addStretch(1);
  // The signal below reports later changes only, so the labels are filled once by hand.
  refreshUser();
  if (m_context.appUser)
    connect(m_context.appUser, &StateHolderSignals::changed, this, &AccountTabView::refreshUser);
}

void AccountTabView::refreshUser() {
  const std::optional<AppUser> user = m_context.user();
  m_name->setText(orDash(user ? user->name : QString()));
  m_email->setText(orDash(user ? user->email : QString()));
}

void AccountTabView::editName() {
  const std::optional<AppUser> user = m_context.user();
  // The callback needs the panel, but the panel is built with the callback. The shared holder
  // breaks the circle: it is empty while the panel is constructed, filled right after, and read
  // only on submit. A QPointer owns nothing, so the panel does not keep itself alive.
  auto panel = std::make_shared<QPointer<QWidget>>();
  *panel = new EditNamePanel(
      user ? user->name : QString(), [this, view = m_tasks.lifetime(), panel](QString name) {
        // The editor may outlive this view, so the lifetime is asked before `this` is used.
        if (!view.ended())
          runDetached(onNameSubmitted(std::move(name), *panel), "onNameSubmitted");
      });
  Methods::openAdaptiveModal(this, *panel, insetSides(525));
}

// A blank or unchanged name changes nothing but still closes the panel. If the rename throws, the
// pop is skipped and the panel stays open with the typed text. After the wait only `panel` is
// used, so the view may be gone by then.
QCoro::Task<void> AccountTabView::onNameSubmitted(QString newName, QPointer<QWidget> panel) {
  qCDebug(lcAccounts).noquote() << "onNameSubmitted:newName: " + newName;
  co_await renameUser(m_context, panel ? panel.data() : nullptr, newName);
  if (panel)
    ModalOverlay::pop(panel);
}

SecurityTabBody::SecurityTabBody(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context) {
  setObjectName("securityTabBody");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(24);
  column->addWidget(
      assetPicture("assets/svgs/desktop_app/canvas/change_password.svg", QSize(160, 160)));
  auto *forgot = new SettingsOptionTile(
      "assets/svgs/profile/privacy_section.svg", "Forgot Password",
      themedPicture("assets/svgs/arrow_next.svg", QSize(20, 20)), [this] { openForgetPassword(); });
  forgot->setObjectName("forgotPasswordItem");
  column->addWidget(forgot);
  column->addStretch(1);
}

void SecurityTabBody::openForgetPassword() {
  Methods::showDialogView(this, new ForgetPasswordView(m_context), insetSides(525));
}

ForgetPasswordView::ForgetPasswordView(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_email(new CustomTextField("Email", "enter your email")),
      m_send(new PrimaryButton("Send reset link")) {
  setObjectName("forgetPasswordView");
  QVBoxLayout *column = titledPanel(this, "Forgot Password", 12);
  column->addWidget(textLabel("We’ll send a reset link to your registered email:", 14, 400));
  const std::optional<AppUser> user = m_context.user();
  m_email->lineEdit()->setText(user ? user->email : QString());
  column->addWidget(m_email);
  m_send->setObjectName("sendResetLinkButton");
  connect(m_send, &QPushButton::clicked, this, [this] { runDetached(send(), "Reset link"); });
  column->addSpacing(8);
  column->addWidget(m_send);
}

// The order matters: loading is switched on before the wait and off on both outcomes, and the
// panel is popped only when nothing more of it is needed.
QCoro::Task<void> ForgetPasswordView::send() {
  const QString email = m_email->text().trimmed();
  // The loading state doubles as a lock: a second press while the first request is under way sends
  // nothing.
  if (email.isEmpty() || m_send->isLoading())
    co_return;
  // A local copy of the shared pointer keeps the actions alive during the wait, even if the view
  // and its context go.
  std::shared_ptr<AccountActions> actions = m_context.actions;
  m_send->setLoading(true);
  bool sent = false;
  try {
    co_await m_tasks.guard(actions->sendPasswordResetEmail(email));
    sent = true;
  } catch (const OwnerGone &) {
    // The view is gone, so the coroutine has to end here; going on would reach m_send and `this`.
    // This handler stands before the general one so that it is not logged as a failed send.
    throw;
  } catch (const std::exception &error) {
    qCWarning(lcAccounts).noquote() << "Reset link failed: " + QString::fromUtf8(error.what());
  }
  m_send->setLoading(false);
  if (!sent) {
    Methods::showSnackbar(this, kResetLinkFailed);
    co_return;
  }
  // The window is looked up while the panel is still in it. After the pop the panel may be
  // destroyed, so only the locals `host` and `email` are used.
  QPointer<QWidget> host = window();
  ModalOverlay::pop(this);
  co_await showSuccess(host, email);
}

PasswordResetSuccessDialog::PasswordResetSuccessDialog(const QString &email, QWidget *parent)
    : QWidget(parent) {
  setObjectName("passwordResetSuccessDialog");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(12);
  column->addWidget(modalCloseButton(this), 0, Qt::AlignRight);
  column->addWidget(assetPicture("assets/svgs/verify_emails.svg", QSize(96, 96)));
  auto *title = textLabel("Check your email", 20, 700, "panelTitle");
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto *body = textLabel("We’ve sent a password reset link to\n" + email +
                             "\nPlease check your inbox and spam folder.",
                         14, 400, "successText");
  body->setAlignment(Qt::AlignCenter);
  column->addWidget(body);
  auto *gotIt = new PrimaryButton("Got it");
  gotIt->setObjectName("gotItButton");
  connect(gotIt, &QPushButton::clicked, this, [this] { ModalOverlay::pop(this); });
  column->addSpacing(8);
  column->addWidget(gotIt);
}

AccountSettingDesktop::AccountSettingDesktop(const AccountContext &context, int initialTab,
                                             QWidget *parent)
    : QWidget(parent), m_context(context), m_tabs(new QTabBar), m_pages(new QStackedWidget) {
  setObjectName("accountSettingDesktop");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *header = m_header = new QWidget;
  header->setObjectName("AccountSettingTab");
  auto *headerRow = new QVBoxLayout(header);
  headerRow->setContentsMargins(24, 16, 16, 0);
  auto *titleRow = new QHBoxLayout;
  titleRow->addWidget(textLabel("Settings", 20, 700, "sheetTitle"), 1);
  // The sheet may also be shown as a route, where there is no modal to pop, so it passes its own
  // close handler.
  titleRow->addWidget(modalCloseButton(this, [this] { closeSheet(); }));
  headerRow->addLayout(titleRow);
  m_tabs->setObjectName("accountSettingTabs");
  m_tabs->addTab("Account");
  m_tabs->addTab("Security");
  m_tabs->setDrawBase(false);
  m_tabs->setAccessibleName("Settings sections");
  m_tabs->setExpanding(false);
  headerRow->addWidget(m_tabs);
  column->addWidget(header);

  // Each page scrolls on its own, on the dialog's colour; the dialog is as tall as the window
  // allows.
  const std::pair<QWidget *, const char *> pages[] = {{new AccountTabView(m_context), "Account"},
                                                      {new SecurityTabBody(m_context), "Security"}};
  // The pages must stand in the order of the tabs above, since the tab index is used directly as
  // the page index.
  for (const auto &[page, name] : pages) {
    auto *scroll = new QScrollArea;
    scroll->setAccessibleName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches the fill on for its widget, so it has to be cleared after
    // that call.
    page->setAutoFillBackground(false);
    m_pages->addWidget(scroll);
  }
  column->addWidget(m_pages, 1);
  connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
  setCurrentTab(initialTab);
}

// A scroll area limits its own size hint, so the page inside is asked instead; the cast holds
// because the constructor adds nothing but scroll areas. With a header of 100 and pages of 400 and
// 300 the height is 100 + 400 = 500, the same for both tabs, so switching does not resize the
// dialog.
QSize AccountSettingDesktop::sizeHint() const {
  int pages = 0;
  for (int i = 0; i < m_pages->count(); ++i)
    pages = std::max(pages,
                     static_cast<QScrollArea *>(m_pages->widget(i))->widget()->sizeHint().height());
  return {QWidget::sizeHint().width(), m_header->sizeHint().height() + pages};
}

int AccountSettingDesktop::currentTab() const { return m_tabs->currentIndex(); }

// With two tabs, 5 becomes 1 and -1 becomes 0. The page is set as well because the tab bar signals
// only a change of index, not a repeat of the current one.
void AccountSettingDesktop::setCurrentTab(int index) {
  m_tabs->setCurrentIndex(clampTab(index));
  m_pages->setCurrentIndex(clampTab(index));
}

// A successful pop ends it. Otherwise the sheet is a route: it goes back if there is history, and
// to the projects if it was the first one.
void AccountSettingDesktop::closeSheet() {
  if (ModalOverlay::pop(this) || !m_context.router)
    return;
  if (m_context.router->canPop())
    m_context.router->pop();
  else
    m_context.router->go("/project");
}

} // namespace tavrin
