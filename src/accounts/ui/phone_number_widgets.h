// Adding a phone number to the signed-in user's record: the sheet with the international field,
// and the card that offers it while the record has no number.
#pragma once

#include "accounts/model/app_user.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin {

class InternationalPhoneField;
class PrimaryButton;

class AddPhoneNumberSheet : public QWidget {
  Q_OBJECT
public:
  // Stores the number in the user's record.
  using StorePhone = std::function<QCoro::Task<void>(UserPhoneNumber)>;

  // The field starts with `stored` (its national number and country), else empty in "US".
  AddPhoneNumberSheet(const std::optional<UserPhoneNumber> &stored, StorePhone store,
                      QWidget *parent = nullptr);

  InternationalPhoneField *field() const { return m_field; }
  PrimaryButton *submitButton() const { return m_submit; }
  bool isSubmitting() const { return m_submitting; }
  // Validates and stores the number (the national number in `number`), shows the toast and
  // closes the sheet with dial code + number. Ignored while one runs; a store failure is
  // rethrown after the sheet leaves its submitting state. None when ignored or invalid.
  QCoro::Task<std::optional<QString>> submit();

private:
  void setSubmitting(bool submitting);

  StorePhone m_store;
  InternationalPhoneField *m_field;
  PrimaryButton *m_submit;
  bool m_submitting = false;
  TaskScope m_tasks; // last: what a save that ends after the sheet closed asks
};

// Opens the sheet over `context`'s window, starting with the signed-in user's stored number;
// answers the added number, none when the sheet was closed without one.
QCoro::Task<std::optional<QString>> showAddPhoneNumberSheet(QWidget *context,
                                                            AddPhoneNumberSheet::StorePhone store,
                                                            const AppUserNotifier &appUser);

// Shown while the signed-in user's record has no phone number; its button opens the sheet.
class MissingPhoneNudgeCard : public QWidget {
  Q_OBJECT
public:
  MissingPhoneNudgeCard(AddPhoneNumberSheet::StorePhone store, const AppUserNotifier &appUser,
                        QWidget *parent = nullptr);
  PrimaryButton *addButton() const { return m_add; }

protected:
  bool event(QEvent *event) override;

private:
  void refresh();

  AddPhoneNumberSheet::StorePhone m_store;
  const AppUserNotifier &m_appUser;
  PrimaryButton *m_add;
};

// Whether a record lacks a phone number (a blank number counts as none).
bool lacksPhoneNumber(const AppUser &user);

} // namespace tavrin
