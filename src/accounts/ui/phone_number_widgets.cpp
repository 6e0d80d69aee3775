/*
 * Offers the signed-in user a way to add a phone number, through a modal sheet and a card that
 * opens it. The card follows the user notifier and decides from the current record whether to be
 * visible. A click opens the sheet, which validates its field, hands the entry to the StorePhone
 * callback and, once that task completes, pops itself with the full number; the value then travels
 * back through the modal's awaited result. A failed store leaves submit() as an exception and is
 * logged by the button's handler, while an open sheet stays ready for another try.
 */
#include "accounts/ui/phone_number_widgets.h"

#include "accounts/model/accounts_log.h"
#include "accounts/ui/account_widgets.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/international_phone_field.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/toast.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

bool lacksPhoneNumber(const AppUser &user) {
  return !user.phone || user.phone->number.trimmed().isEmpty();
}

AddPhoneNumberSheet::AddPhoneNumberSheet(const std::optional<UserPhoneNumber> &stored,
                                         StorePhone store, QWidget *parent)
    : QWidget(parent), m_store(std::move(store)),
      m_field(new InternationalPhoneField("Phone number", "123 456 789", "Search country",
                                          stored ? stored->countryISOCode : QString("US"))),
      m_submit(new PrimaryButton("Add Phone number")) {
  setObjectName("addPhoneNumberSheet");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 24);
  layout->setSpacing(0);
  auto *header = new QHBoxLayout;
  auto *title = new QLabel("Add Phone Number");
  title->setObjectName("sheetTitle");
  title->setFont(AppTextStyles::h6.font());
  QToolButton *close = assetIconButton("assets/svgs/shared/close.svg", "closeButton", 20);
  connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::pop(this); });
  header->addWidget(title, 1);
  header->addWidget(close);
  layout->addLayout(header);
  layout->addSpacing(20);
  if (stored)
    m_field->setNumber(stored->number);
  // Only blankness is rejected here; a short entry such as "12" passes this check.
  m_field->setValidator([](const QString &number) -> std::optional<QString> {
    if (number.trimmed().isEmpty())
      return QString("Please enter a phone number");
    return std::nullopt;
  });
  layout->addWidget(m_field);
  layout->addSpacing(24);
  m_submit->setObjectName("addPhoneButton");
  layout->addWidget(m_submit);
  setMinimumWidth(420);
  connect(m_submit, &QPushButton::clicked, this, [this] {
    // The task is a parameter rather than a capture, so it lives in the coroutine's own frame and
    // survives the temporary lambda. Nothing awaits the outer task, so the failure has to be
    // logged inside it.
    [](QCoro::Task<std::optional<QString>> submitting) -> QCoro::Task<void> {
      try {
        co_await std::move(submitting);
      } catch (const std::exception &error) {
        qCWarning(lcAccounts).noquote()
            << "Adding the phone number failed: " + QString::fromUtf8(error.what());
      }
    }(submit());
  });
}

void AddPhoneNumberSheet::setSubmitting(bool submitting) {
  m_submitting = submitting;
  m_submit->setLoading(submitting);
}

QCoro::Task<std::optional<QString>> AddPhoneNumberSheet::submit() {
  // A second click while a store is pending ends here, before it can touch the field or the
  // button.
  if (m_submitting)
    co_return std::nullopt;
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  if (!m_field->validate())
    co_return std::nullopt;
  const PhoneEntry entry = m_field->entry();
  const QString national = entry.number.trimmed();
  // With the code "+1" and the entry " 555 0100 ", the stored national number is "555 0100" and
  // the returned number "+1555 0100"; inner spaces stay.
  const QString number = (entry.countryCode + national).trimmed();
  setSubmitting(true);
  // The number is stored also when the sheet closed meanwhile; only the sheet is left alone.
  const TaskScope::Lifetime sheet = m_tasks.lifetime();
  // Copied into the coroutine frame, since m_store is destroyed with the sheet while its task may
  // still be running.
  StorePhone store = m_store;
  try {
    co_await store(UserPhoneNumber{entry.countryISOCode, entry.countryCode, national});
  } catch (...) {
    // Members are touched only while the sheet lives, but the failure reaches the caller in both
    // cases.
    if (!sheet.ended())
      setSubmitting(false);
    throw;
  }
  if (sheet.ended())
    co_return number;
  setSubmitting(false);
  Toast::show(this, "Phone number added");
  // From here on only the local number is read, so it does not matter whether the sheet outlives
  // its own closing.
  ModalOverlay::pop(this, number);
  co_return number;
}

QCoro::Task<std::optional<QString>> showAddPhoneNumberSheet(QWidget *context,
                                                            AddPhoneNumberSheet::StorePhone store,
                                                            const AppUserNotifier &appUser) {
  // This reference into the notifier is read only before the await; the sheet receives what it
  // needs when it is constructed.
  const std::optional<AppUser> &user = appUser.value();
  auto *sheet = new AddPhoneNumberSheet(user ? user->phone : std::nullopt, std::move(store));
  const QVariant value = co_await Methods::showAdaptiveModal(context, sheet);
  // Closing with the header button pops no value, which arrives here as an invalid QVariant.
  if (!value.isValid())
    co_return std::nullopt;
  co_return value.toString();
}

// The notifier is kept by reference and must outlive the card. The store callback is owned, and
// each opened sheet gets its own copy.
MissingPhoneNudgeCard::MissingPhoneNudgeCard(AddPhoneNumberSheet::StorePhone store,
                                             const AppUserNotifier &appUser, QWidget *parent)
    : QWidget(parent), m_store(std::move(store)), m_appUser(appUser),
      m_add(new PrimaryButton("Add Phone No")) {
  setObjectName("missingPhoneNudgeCard");
  setAttribute(Qt::WA_StyledBackground);
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    setStyleSheet(QString("#missingPhoneNudgeCard { background: %1; border: 1px solid %2; "
                          "border-radius: 16px; }")
                      .arg(theme.card.name(), theme.border.name()));
  });
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(12);
  QLabel *icon = themedPicture("assets/svgs/project/info_cirlce.svg", QSize(24, 24));
  auto *title = new QLabel("Complete Profile");
  title->setFont(AppTextStyles::bodyMedium.font());
  m_add->setObjectName("addPhoneNoButton");
  m_add->setMinimumWidth(140);
  layout->addWidget(icon);
  layout->addWidget(title, 1);
  layout->addWidget(m_add);
  connect(m_add, &QPushButton::clicked, this, [this] {
    [](QCoro::Task<std::optional<QString>> adding) -> QCoro::Task<void> {
      try {
        co_await std::move(adding);
      } catch (const std::exception &error) {
        qCWarning(lcAccounts).noquote()
            << "Adding the phone number failed: " + QString::fromUtf8(error.what());
      }
    }(showAddPhoneNumberSheet(this, m_store, m_appUser));
  });
  // The signal reports later changes only, so the direct refresh() call is what applies the record
  // as it is now.
  connect(&appUser, &StateHolderSignals::changed, this, &MissingPhoneNudgeCard::refresh);
  refresh();
}

// refresh() does not show a card without a parent, so the decision is made again once a layout or
// window adopts it.
bool MissingPhoneNudgeCard::event(QEvent *event) {
  if (event->type() == QEvent::ParentChange)
    refresh();
  return QWidget::event(event);
}

// isHidden() looks at the card's own flag, not at its ancestors, so a card already shown inside a
// hidden page is not shown again.
void MissingPhoneNudgeCard::refresh() {
  const std::optional<AppUser> &user = m_appUser.value();
  if (!user || !lacksPhoneNumber(*user))
    hide();
  else if (isHidden() && parentWidget()) // a widget without parent would show as a window
    show();
}

} // namespace tavrin
