// A phone-number field with a searchable country list: the country's dial code before the
// national number. Regions and dial codes come from libphonenumber's metadata, names from QLocale.
#pragma once

#include "app/ui/custom_text_field.h"

#include <QFrame>
#include <QString>

#include <vector>

class QLineEdit;
class QListWidget;
class QToolButton;

namespace tavrin {

struct PhoneCountry {
  QString isoCode;  // "US"
  QString dialCode; // "+1"
  QString name;     // "United States"
  bool operator==(const PhoneCountry &) const = default;
};

// What the field holds: the country, its dial code and the national number as typed.
struct PhoneEntry {
  QString countryISOCode;
  QString countryCode; // the dial code, "+1"
  QString number;
  QString completeNumber() const { return countryCode + number; }
  bool operator==(const PhoneEntry &) const = default;
};

// Every region with a dial code, by name.
const std::vector<PhoneCountry> &phoneCountries();
// The region of an ISO code (any case); none for an unknown one.
std::optional<PhoneCountry> phoneCountry(const QString &isoCode);
// The regions whose name or ISO code contains `query` (any case), or whose dial code starts
// with it ("+" optional); all of them for a blank query.
std::vector<PhoneCountry> searchPhoneCountries(const QString &query);

// The list that opens under the country button: a search line above the matching countries.
class CountryPickerPopup : public QFrame {
  Q_OBJECT
public:
  CountryPickerPopup(const QString &searchHint, QWidget *parent = nullptr);
  QLineEdit *searchLine() const { return m_search; }
  QListWidget *list() const { return m_list; }

signals:
  void picked(const tavrin::PhoneCountry &country);

private:
  void refill();

  QLineEdit *m_search;
  QListWidget *m_list;
  std::vector<PhoneCountry> m_shown;
};

class InternationalPhoneField : public CustomTextField {
  Q_OBJECT
public:
  static constexpr int kMaxNumberLength = 20;

  // An unknown `initialCountry` falls back to "US".
  InternationalPhoneField(const QString &label, const QString &hint, const QString &searchHint,
                          const QString &initialCountry = "US", QWidget *parent = nullptr);

  PhoneEntry entry() const;
  const PhoneCountry &country() const { return m_country; }
  // Unknown codes are ignored.
  void setCountry(const QString &isoCode);
  void setNumber(const QString &number);
  QToolButton *countryButton() const { return m_countryButton; }
  // Opens the country list under the button.
  CountryPickerPopup *openCountryPicker();

signals:
  void changed(const tavrin::PhoneEntry &entry);

private:
  void showCountry();

  QString m_searchHint;
  PhoneCountry m_country;
  QToolButton *m_countryButton;
};

} // namespace tavrin
