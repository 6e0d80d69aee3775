/*
 * Checks the account forms at three levels. The validators and the country search are called
 * directly with tables of inputs. The phone field and the phone number sheet are driven as single
 * widgets, with a store function supplied by the test. The sign-up and login screens and their
 * frame need a real AuthController and AppRouter, so those tests run inside runApp() and take both
 * from the window's container.
 */
#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/desktop_auth_flow_shell.h"
#include "accounts/ui/international_phone_field.h"
#include "accounts/ui/login_screens.h"
#include "accounts/ui/phone_number_widgets.h"
#include "app/ui/primary_button.h"
#include "app/ui/snackbar_host.h"
#include "app_run.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QCoro/QCoroSignal>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Blanks at either end are ignored on both sides, so " secret123" matches "secret123". A blank
// inside counts: "secret 123" against "secret123" is a mismatch.
TEST(ConfirmPassword, ComparesBothTextsTrimmed) {
  const struct {
    const char *password, *confirmation;
    bool valid;
  } cases[] = {
      {"secret123", "secret123", true},   {"secret123 ", "secret123 ", true},
      {" secret123", "secret123", true},  {"secret123", " secret123 ", true},
      {"secret123", "secret124", false},  {"secret123", "", false},
      {"secret 123", "secret123", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(!confirmPasswordError(c.password, c.confirmation).has_value(), c.valid)
        << '"' << c.password << "\" / \"" << c.confirmation << '"';
  EXPECT_EQ(confirmPasswordError("a", "b"), QString("Password doesn't match"));
}

// No entry, an empty number and a number of blanks all count as not given and pass. Once there are
// digits the length matters: for the US, 3 digits are too few and 17 too many, while the spaces in
// "20 7946 0958" do no harm.
TEST(SignUpPhone, OptionalButValidWhenGiven) {
  const struct {
    std::optional<PhoneEntry> entry;
    bool valid;
  } cases[] = {
      {std::nullopt, true},
      {PhoneEntry{"US", "+1", ""}, true},
      {PhoneEntry{"US", "+1", "   "}, true},
      {PhoneEntry{"US", "+1", "5551234567"}, true},
      {PhoneEntry{"GB", "+44", "20 7946 0958"}, true},
      {PhoneEntry{"US", "+1", "123"}, false},
      {PhoneEntry{"US", "+1", "55512345678901234"}, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(!signUpPhoneError(c.entry).has_value(), c.valid)
        << (c.entry ? c.entry->completeNumber().toStdString() : "none");
}

TEST(PhoneCountries, RegionsWithDialCodesAndNames) {
  // Lower case on purpose: the lookup ignores case, and an unknown code such as "ZZ" gives an
  // empty result.
  const auto us = phoneCountry("us");
  ASSERT_TRUE(us);
  EXPECT_EQ(us->dialCode, "+1");
  EXPECT_EQ(us->name, "United States");
  EXPECT_EQ(phoneCountry("GB")->dialCode, "+44");
  EXPECT_FALSE(phoneCountry("ZZ"));
  EXPECT_GT(phoneCountries().size(), 200u);

  // Reduces a result to its region codes, so the checks depend neither on the order of the matches
  // nor on how many others are found.
  const auto codes = [](const std::vector<PhoneCountry> &found) {
    QStringList list;
    for (const PhoneCountry &country : found)
      list << country.isoCode;
    return list;
  };
  EXPECT_TRUE(codes(searchPhoneCountries("united")).contains("GB"));
  EXPECT_TRUE(codes(searchPhoneCountries("United")).contains("US"));
  // A dial code is found with or without its plus sign.
  EXPECT_TRUE(codes(searchPhoneCountries("+44")).contains("GB"));
  EXPECT_TRUE(codes(searchPhoneCountries("44")).contains("GB"));
  EXPECT_FALSE(codes(searchPhoneCountries("+44")).contains("US"));
  EXPECT_TRUE(codes(searchPhoneCountries("de")).contains("DE"));
  // A search text of blanks filters nothing and returns the full list, whereas a text without a
  // match returns an empty one.
  EXPECT_EQ(searchPhoneCountries("  ").size(), phoneCountries().size());
  EXPECT_TRUE(searchPhoneCountries("no such place").empty());
}

TEST(InternationalPhoneField, DefaultsToTheUnitedStatesAndPicksFromTheSearchableList) {
  InternationalPhoneField field("Phone number", "123 456 789", "Search country", "nowhere");
  std::vector<PhoneEntry> changes;
  QObject::connect(&field, &InternationalPhoneField::changed,
                   [&changes](const PhoneEntry &entry) { changes.push_back(entry); });
  EXPECT_EQ(field.entry(), (PhoneEntry{"US", "+1", ""}));
  QTest::keyClicks(field.lineEdit(), "555 12a34");
  // Typing "555 12a34" drops the "a" and keeps the space, which leaves "555 1234".
  EXPECT_EQ(field.entry().number, "555 1234"); // letters are not taken

  CountryPickerPopup *picker = field.openCountryPicker();
  EXPECT_EQ(picker->searchLine()->placeholderText(), "Search country");
  QTest::keyClicks(picker->searchLine(), "+49");
  // Item 0 is used next, so the search must have narrowed the list to a single country; otherwise
  // the test stops here.
  ASSERT_EQ(picker->list()->count(), 1);
  picker->list()->itemActivated(picker->list()->item(0));
  // Picking a country swaps the region and its dial code but keeps the number already typed.
  EXPECT_EQ(field.entry(), (PhoneEntry{"DE", "+49", "555 1234"}));
  ASSERT_FALSE(changes.empty());
  // The last signal must carry the final state, so a listener that relies on changed alone is up
  // to date.
  EXPECT_EQ(changes.back(), field.entry());
}

// Resolves the store calls it was given when released.
struct HeldStore {
  std::vector<UserPhoneNumber> stored;
  StateHolder<bool> release{false};

  AddPhoneNumberSheet::StorePhone store() {
    return [this](UserPhoneNumber phone) -> QCoro::Task<void> {
      stored.push_back(phone);
      // Suspends the store call until release changes, which keeps a submission in flight for as
      // long as the test wants. The phone is recorded before that, so stored also counts calls
      // that have not finished.
      co_await qCoro(&release, &StateHolderSignals::changed);
    };
  }
};

// The sheet has to ignore a second submit while the first is running. The held store keeps the
// first one open, so the overlap does not depend on timing.
TEST(AddPhoneNumberSheet, SubmittingTwiceStoresOnceWithTheNationalNumber) {
  HeldStore held;
  AddPhoneNumberSheet sheet(std::nullopt, held.store());
  EXPECT_EQ(sheet.field()->country().isoCode, "US");
  EXPECT_EQ(test::runTask(sheet.submit()), std::nullopt); // blank
  EXPECT_EQ(sheet.field()->errorText(), "Please enter a phone number");
  EXPECT_TRUE(held.stored.empty());

  sheet.field()->setNumber(" 5551234567 ");
  // Runs up to the suspended store call and returns a task that is not finished, so the sheet
  // already reports that it is submitting.
  auto first = sheet.submit();
  EXPECT_TRUE(sheet.isSubmitting());
  EXPECT_EQ(test::runTask(sheet.submit()), std::nullopt); // ignored while the first runs
  // Changes the value from false to true, which emits the signal that the first submission is
  // waiting for.
  held.release.set(true);
  // The caller gets the complete number, "+1" followed by "5551234567", while the store received
  // the country and the trimmed national number apart.
  EXPECT_EQ(test::runTask(std::move(first)), QString("+15551234567"));
  EXPECT_FALSE(sheet.isSubmitting());
  ASSERT_EQ(held.stored.size(), 1u);
  EXPECT_EQ(held.stored[0], (UserPhoneNumber{"US", "+1", "5551234567"}));

  // Reopened on the stored number: the national number and its country, no doubled dial code.
  AddPhoneNumberSheet reopened(UserPhoneNumber{"GB", "+44", "2079460958"}, held.store());
  EXPECT_EQ(reopened.field()->entry(), (PhoneEntry{"GB", "+44", "2079460958"}));
}

TEST(AddPhoneNumberSheet, AFailedStoreEndsSubmittingAndReachesTheCaller) {
  AddPhoneNumberSheet sheet(std::nullopt, [](UserPhoneNumber) -> QCoro::Task<void> {
    throw std::runtime_error("offline");
    // Never reached, but it makes the lambda a coroutine. Without it the lambda would throw during
    // the call itself instead of returning a task that holds the exception.
    co_return;
  });
  sheet.field()->setNumber("5551234567");
  EXPECT_THROW(test::runTask(sheet.submit()), std::runtime_error);
  // The flag has to be cleared on the failure path too, or the sheet would ignore every later
  // attempt as a repeated one.
  EXPECT_FALSE(sheet.isSubmitting());
}

TEST(DesktopAuthFrame, ScreensShowTheirOwnSidePanelOnlyOutsideTheFrame) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    auto &auth = container.get<AuthController>();
    auto &router = container.get<AppRouter>();

    LoginScreenView alone(auth, router);
    alone.resize(1280, 820);
    alone.show();
    EXPECT_TRUE(alone.findChild<AuthPage *>()->showsSidePanel());

    QString location = "/login";
    // The frame asks for the location through this callback, so assigning to the variable stands
    // for a navigation without moving the real router.
    DesktopAuthFlowShell frame([&location] { return location; });
    frame.resize(1280, 820);
    frame.show();
    frame.setBody(new LoginScreen(auth, router));
    EXPECT_FALSE(frame.body()->findChild<AuthPage *>()->showsSidePanel());
    EXPECT_FALSE(frame.isAnimating()); // the first body is just shown

    // A body of the same location replaces the old one at once; a new location animates.
    frame.setBody(new LoginScreen(auth, router));
    EXPECT_FALSE(frame.isAnimating());
    location = "/signup";
    frame.setBody(new SignUpScreen(auth, router));
    // The location went from "/login" to "/signup" since the last body, which is what starts the
    // transition.
    EXPECT_TRUE(frame.isAnimating());
    EXPECT_TRUE(test::pumpUntil([&] { return !frame.isAnimating(); }));
    EXPECT_EQ(frame.body()->pos(), QPoint(0, 0));
    // Delivers pending deletions first; a login screen waiting for its deletion would still be
    // found among the frame's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.findChildren<LoginScreen *>().isEmpty());
  });
}

TEST(SignUpScreen, OneEyeShowsOrHidesBothPasswordFields) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    auto &auth = container.get<AuthController>();
    SignUpScreenView screen(auth, container.get<AppRouter>());
    // Reads both modes anew on each call, so the same check serves before and after each click.
    const auto echo = [&] {
      return std::pair(screen.passwordField()->lineEdit()->echoMode(),
                       screen.confirmField()->lineEdit()->echoMode());
    };
    EXPECT_EQ(echo(), std::pair(QLineEdit::Password, QLineEdit::Password));
    EXPECT_EQ(screen.confirmField()->eye()->glyphName(), "visibility");
    screen.confirmField()->eye()->click();
    EXPECT_EQ(echo(), std::pair(QLineEdit::Normal, QLineEdit::Normal));
    // The eye of the other field was clicked, yet this one changes its glyph too, because both
    // follow the same flag.
    EXPECT_EQ(screen.passwordField()->eye()->glyphName(), "visibility_off");
    // The flag outlives the screen: the next screen's field shows its text too.
    LoginScreenView login(auth, container.get<AppRouter>());
    EXPECT_EQ(login.passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    // Turns the flag off again through the password field's eye, which must hide the text in both
    // of this screen's fields and in the login screen's.
    screen.passwordField()->eye()->click();
    EXPECT_EQ(echo(), std::pair(QLineEdit::Password, QLineEdit::Password));
    EXPECT_EQ(login.passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
  });
}

TEST(SignUpScreen, ConfirmationOfAPasswordEndingInASpacePasses) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    SignUpScreenView screen(container.get<AuthController>(), container.get<AppRouter>());
    screen.passwordField()->lineEdit()->setText("secret123 ");
    screen.confirmField()->lineEdit()->setText("secret123 ");
    // Both texts end in a blank and still match. The shorter "secret12" below shows that the
    // comparison really takes place.
    EXPECT_TRUE(screen.confirmField()->validate());
    screen.confirmField()->lineEdit()->setText("secret12");
    EXPECT_FALSE(screen.confirmField()->validate());
    EXPECT_EQ(screen.confirmField()->errorText(), "Password doesn't match");
  });
}

// Messages of the sign-up screen show over the brand panel, clear of the form; a failure that is
// not an account error shows its text too.
TEST(SignUpScreen, ItsMessagesShowClearOfTheForm) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    auto &auth = container.get<AuthController>();
    container.get<AppRouter>().go("/signup");
    auto *page = test::waitForScreen<SignUpScreen>(window, "/signup");
    auto *screen = page ? page->findChild<SignUpScreenView *>() : nullptr;
    ASSERT_NE(screen, nullptr);
    SnackbarHost *snackbars = SnackbarHost::of(&window);
    ASSERT_NE(snackbars, nullptr);
    // A widget's own position is relative to its parent, so it is mapped to the window to be
    // comparable with the snackbar host's geometry.
    const auto windowRect = [&window](const QWidget *widget) {
      return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    const auto clearOfTheForm = [&] {
      return !snackbars->geometry().intersects(windowRect(screen)) &&
             !snackbars->geometry().intersects(windowRect(screen->createButton()));
    };

    // Sets the error on the controller directly, so no account is needed to provoke it. The check
    // that follows runs no events: the message has to be up when set() returns.
    auth.authException.set(CustomException("The email address is already in use."));
    ASSERT_NE(snackbars->current(), nullptr);
    EXPECT_TRUE(clearOfTheForm()) << snackbars->geometry().x() << "," << snackbars->geometry().y();
    test::grabToPng(window, "sign_up_error_snackbar");

    // Any other failure: here one thrown where the sign-up starts.
    QObject::connect(&auth, &AuthStateSource::authStateChanged, screen, [&auth] {
      if (auth.state().status == AuthenticationState::Status::inProgress)
        throw std::runtime_error("The local database could not be opened.");
    });
    screen->nameField()->lineEdit()->setText("Ann");
    screen->emailField()->lineEdit()->setText("ann@example.com");
    screen->passwordField()->lineEdit()->setText("secret123");
    screen->confirmField()->lineEdit()->setText("secret123");
    screen->createButton()->click();
    EXPECT_TRUE(test::pumpUntil([&] {
      // The text is compared as well, because the message from the first half may still be showing
      // when the wait begins.
      return snackbars->current() &&
             snackbars->current()->text == "The local database could not be opened.";
    }));
    EXPECT_TRUE(clearOfTheForm());
  });
}

} // namespace
} // namespace tavrin
