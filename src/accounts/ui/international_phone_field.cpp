/*
 * Offers a phone number entry made of a country button and a digits-only line, with a popup to
 * search the countries. A table of regions is built once, and lookups, searches and fields all
 * read it. A picked row travels from the popup's signal into setCountry, and a new country or new
 * text each end in the field's changed signal with a fresh entry.
 */
#include "accounts/ui/international_phone_field.h"

#include "app/ui/app_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {
namespace {

struct DialCodeRow {
  const char *region;
  int dialCode;
};

// The included rows are the array's initialisers, so each must fit DialCodeRow: a region string,
// then an integer without the plus.
constexpr DialCodeRow kDialCodes[] = {
#include "phone_dial_codes.inc"
};

// A code unknown to QLocale maps to AnyTerritory; the code itself then serves as the name, so its
// row is never blank.
QString territoryName(const QString &isoCode) {
  const QLocale::Territory territory = QLocale::codeToTerritory(isoCode);
  return territory == QLocale::AnyTerritory ? isoCode : QLocale::territoryToString(territory);
}

} // namespace

const std::vector<PhoneCountry> &phoneCountries() {
  // Filled and sorted on the first call, then kept for the program's life, so references to it
  // stay valid. A later change of locale does not sort it again.
  static const std::vector<PhoneCountry> countries = [] {
    std::vector<PhoneCountry> all;
    for (const DialCodeRow &row : kDialCodes) {
      const QString iso = QString::fromLatin1(row.region);
      all.push_back({iso, "+" + QString::number(row.dialCode), territoryName(iso)});
    }
    std::sort(all.begin(), all.end(), [](const PhoneCountry &a, const PhoneCountry &b) {
      return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return all;
  }();
  return countries;
}

std::optional<PhoneCountry> phoneCountry(const QString &isoCode) {
  // Only the argument is normalised: " us " finds "US", but a lower-case region in the table would
  // never match.
  const QString wanted = isoCode.trimmed().toUpper();
  for (const PhoneCountry &country : phoneCountries())
    if (country.isoCode == wanted)
      return country;
  return std::nullopt;
}

std::vector<PhoneCountry> searchPhoneCountries(const QString &query) {
  const QString text = query.trimmed();
  // The plus is dropped here and from the stored code, so "+4" and "4" both find "+44". A lone "+"
  // leaves no digits, and the isEmpty test below keeps that from matching every dial code.
  QString digits = text;
  if (digits.startsWith('+'))
    digits.remove(0, 1);
  std::vector<PhoneCountry> found;
  for (const PhoneCountry &country : phoneCountries()) {
    const bool matches = text.isEmpty() || country.name.contains(text, Qt::CaseInsensitive) ||
                         country.isoCode.contains(text, Qt::CaseInsensitive) ||
                         (!digits.isEmpty() && country.dialCode.mid(1).startsWith(digits));
    if (matches)
      found.push_back(country);
  }
  return found;
}

CountryPickerPopup::CountryPickerPopup(const QString &searchHint, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_search(new QLineEdit), m_list(new QListWidget) {
  setObjectName("countryPicker");
  setFrameShape(QFrame::StyledPanel);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  m_search->setPlaceholderText(searchHint);
  m_search->setAccessibleName(searchHint);
  m_search->setClearButtonEnabled(true);
  m_list->setFont(appFont(14));
  layout->addWidget(m_search);
  layout->addWidget(m_list);
  resize(320, 360);
  connect(m_search, &QLineEdit::textChanged, this, &CountryPickerPopup::refill);
  // The row number indexes m_shown, which works only while the list and the vector have the same
  // order.
  connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
    const int row = m_list->row(item);
    if (row < 0 || row >= int(m_shown.size()))
      return;
    emit picked(m_shown[size_t(row)]);
    close();
  });
  // Clicks are passed on as activations, so a single click picks a country too.
  connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
  refill();
}

// Replaces m_shown and the visible rows together, since the pick handler relies on their matching.
void CountryPickerPopup::refill() {
  m_shown = searchPhoneCountries(m_search->text());
  m_list->clear();
  for (const PhoneCountry &country : m_shown)
    m_list->addItem(country.name + "  " + country.dialCode);
  if (!m_shown.empty())
    m_list->setCurrentRow(0);
}

// The "US" lookup is evaluated even when `initialCountry` is known, so the table must contain that
// region.
InternationalPhoneField::InternationalPhoneField(const QString &label, const QString &hint,
                                                 const QString &searchHint,
                                                 const QString &initialCountry, QWidget *parent)
    : CustomTextField(label, hint, parent), m_searchHint(searchHint),
      m_country(phoneCountry(initialCountry).value_or(*phoneCountry("US"))),
      m_countryButton(new QToolButton) {
  m_countryButton->setObjectName("countryButton");
  m_countryButton->setCursor(Qt::PointingHandCursor);
  m_countryButton->setAutoRaise(true);
  m_countryButton->setFont(appFont(14, 500));
  m_countryButton->setMinimumHeight(44);
  setPrefix(m_countryButton);
  QLineEdit *edit = lineEdit();
  edit->setMaxLength(kMaxNumberLength);
  // The validator limits typing to digits and spaces; it does not filter setText, which setNumber
  // uses.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9 ]*"), edit));
  edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  connect(m_countryButton, &QToolButton::clicked, this, [this] { openCountryPicker(); });
  connect(edit, &QLineEdit::textChanged, this, [this] { emit changed(entry()); });
  showCountry();
}

PhoneEntry InternationalPhoneField::entry() const {
  return {m_country.isoCode, m_country.dialCode, text()};
}

void InternationalPhoneField::setCountry(const QString &isoCode) {
  const auto country = phoneCountry(isoCode);
  if (!country || *country == m_country)
    return;
  // The new country is stored before the signal, because entry() reads it.
  m_country = *country;
  showCountry();
  emit changed(entry());
}

void InternationalPhoneField::setNumber(const QString &number) { lineEdit()->setText(number); }

// The popup deletes itself on closing, so the returned pointer is good only until then. It is a
// top-level window, hence the global position, one button height below the button's top.
CountryPickerPopup *InternationalPhoneField::openCountryPicker() {
  auto *popup = new CountryPickerPopup(m_searchHint, this);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  connect(popup, &CountryPickerPopup::picked, this,
          [this](const PhoneCountry &country) { setCountry(country.isoCode); });
  popup->move(m_countryButton->mapToGlobal(QPoint(0, m_countryButton->height())));
  popup->show();
  popup->searchLine()->setFocus();
  return popup;
}

void InternationalPhoneField::showCountry() {
  m_countryButton->setText(m_country.isoCode + " " + m_country.dialCode + " ▾");
  m_countryButton->setToolTip(m_country.name);
}

} // namespace tavrin
