/*
 * Drives the account widgets the way a user would and checks what they do to the preferences, the
 * theme and the user record. Clicks and typed text go in through the widgets, and calls for
 * renaming, resetting, deleting and adding a phone number end in the fixture's recording actions,
 * which can be told to fail. Panels, dialogs and toasts are looked up from the window, because
 * they do not sit inside the widget that opened them. What a click opens is looked up after events
 * have been processed, and closings are checked after settle(). The user starts as Ann Lee.
 */
#include "account_ui_fixture.h"

#include "accounts/ui/account_screens.h"
#include "accounts/ui/account_setting_desktop.h"
#include "accounts/ui/account_widgets.h"
#include "accounts/ui/international_phone_field.h"
#include "accounts/ui/phone_number_widgets.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

namespace tavrin::test {
namespace {

using AccountSettingsTest = AccountWidgetTest;

// Collects the text of the labels that show within the widget. isVisibleTo judges visibility
// relative to that widget, so labels on a hidden tab are left out whether or not the window itself
// is on screen.
QStringList labelTexts(const QWidget &widget) {
  QStringList texts;
  for (const QLabel *label : widget.findChildren<QLabel *>())
    if (label->isVisibleTo(&widget))
      texts << label->text();
  return texts;
}

TEST_F(AccountSettingsTest, BothTabsShowTheUserThePreferencesAndTheReset) {
  auto *settings = show(new AccountSettingDesktop(context, 0));
  EXPECT_EQ(settings->currentTab(), 0);
  const Grab account = grabToPng(window, "account_settings_account_tab");
  EXPECT_FALSE(account.path.isEmpty());
  // A blank or half-painted picture has few colours, so the count tells whether the tab was really
  // drawn.
  EXPECT_GT(account.colours, 20);
  const QStringList texts = labelTexts(*settings);
  for (const char *expected :
       {"Ann Lee", "ann@example.com", "Haptics", "CrossHair", "CrossHair Color", "Guidelines",
        "Show Fill Area Color", "Measurement Values", "Theme", "Marketing Emails"})
    EXPECT_TRUE(texts.contains(expected)) << expected;
  EXPECT_EQ(settings->findChildren<QWidget *>("preferenceRow").size(), 5);
  EXPECT_NE(settings->findChild<CrosshairSelector *>(), nullptr);
  EXPECT_NE(settings->findChild<CrosshairColorSelector *>(), nullptr);
  EXPECT_NE(settings->findChild<ThemeToggleSwitch *>(), nullptr);

  settings->setCurrentTab(1);
  // The newly chosen tab has to be laid out and painted before it is grabbed.
  QApplication::processEvents();
  const Grab security = grabToPng(window, "account_settings_security_tab");
  EXPECT_GT(security.colours, 20);
  auto *body = settings->findChild<SecurityTabBody *>();
  ASSERT_NE(body, nullptr);
  // Finding the body does not prove that its tab is the one on top, so visibility is checked as
  // well.
  EXPECT_TRUE(body->isVisible());
  EXPECT_TRUE(labelTexts(*body).contains("Forgot Password"));
}

TEST_F(AccountSettingsTest, TheInitialTabIsClampedToTheTabs) {
  // Pairs of the tab asked for and the tab shown. Negative values go to 0, and anything past the
  // last tab goes to 1, so 2 and 99 both give 1.
  const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 1}, {99, 1}};
  for (const auto &[asked, shown] : cases) {
    AccountSettingDesktop settings(context, asked);
    EXPECT_EQ(settings.currentTab(), shown) << asked;
    EXPECT_EQ(settings.findChild<QTabBar *>()->count(), AccountSettingDesktop::kTabCount);
  }
}

TEST_F(AccountSettingsTest, BlankOrUnchangedNamesRenameNothing) {
  // No widget is under test here; renameUser takes the window itself, and that is where its toast
  // appears.
  show(new QWidget);
  // The typed name is trimmed before it is compared: "  Ann Lee  " equals the current name and
  // renames nothing, while "  Bo Park " is sent as "Bo Park".
  const std::pair<QString, std::optional<QString>> cases[] = {{"Ann Lee", std::nullopt},
                                                              {"  Ann Lee  ", std::nullopt},
                                                              {"   ", std::nullopt},
                                                              {"", std::nullopt},
                                                              {"  Bo Park ", "Bo Park"}};
  for (const auto &[typed, renamed] : cases) {
    actions->renames.clear();
    // A toast from an earlier case would still be found below, so it is deleted at once.
    // findChildren returns a list of its own, which makes deleting during the loop possible.
    for (QWidget *toast : window.findChildren<QWidget *>("toast"))
      delete toast;
    const bool changed = runTask(renameUser(context, &window, typed));
    EXPECT_EQ(changed, renamed.has_value()) << typed.toStdString();
    EXPECT_EQ(actions->renames, renamed ? std::vector<QString>{*renamed} : std::vector<QString>{})
        << typed.toStdString();
    auto *toast = window.findChild<QLabel *>("toast");
    // The toast must appear exactly when a rename happened, so silence is checked as well as
    // success.
    EXPECT_EQ(toast != nullptr, renamed.has_value()) << typed.toStdString();
    if (toast)
      EXPECT_EQ(toast->text(), "Name Changed");
  }
}

TEST_F(AccountSettingsTest, TheNameEditorSavesThroughTheTabAndCloses) {
  auto *tab = show(new AccountTabView(context));
  tab->editName();
  QApplication::processEvents();
  auto *panel = window.findChild<EditNamePanel *>();
  ASSERT_NE(panel, nullptr);
  // A blank name is not sent, and the panel stays open so that the user can correct it.
  panel->nameField()->lineEdit()->setText("   ");
  panel->save();
  EXPECT_TRUE(actions->renames.empty());
  EXPECT_NE(window.findChild<EditNamePanel *>(), nullptr);
  panel->nameField()->lineEdit()->setText(" Cy ");
  // This time the button is clicked instead of calling save(), which also proves that the button
  // is connected.
  QTest::mouseClick(panel->findChild<PrimaryButton *>("saveButton"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(actions->renames, std::vector<QString>{"Cy"});
  // The panel does not have to be gone as soon as the click is handled, so it gets time to close.
  settle();
  EXPECT_EQ(window.findChild<EditNamePanel *>(), nullptr);
}

TEST_F(AccountSettingsTest, TheThemeSwitchAlwaysToggles) {
  auto *rows = show(new PreferenceRows(context));
  auto *toggle = rows->findChild<ThemeToggleSwitch *>();
  ASSERT_NE(toggle, nullptr);
  ASSERT_EQ(theme.state(), ThemeMode::light);
  // The light side, where the knob already is, still switches to dark.
  const QPoint lightSide(toggle->width() - 6, toggle->height() / 2);
  const QPoint darkSide(6, toggle->height() / 2);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, lightSide);
  EXPECT_EQ(theme.state(), ThemeMode::dark);
  // The theme, the stored preference and the knob must change together, since each of them is read
  // by something else.
  EXPECT_FALSE(preferences.state().isLightTheme);
  EXPECT_FALSE(toggle->isLight());
  // The same spot clicked again switches back to light, and a click on the other side then goes to
  // dark. The position of a click decides nothing; each one flips the value.
  QTest::mouseClick(toggle, Qt::LeftButton, {}, lightSide);
  EXPECT_EQ(theme.state(), ThemeMode::light);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, darkSide);
  EXPECT_EQ(theme.state(), ThemeMode::dark);
  EXPECT_FALSE(preferences.state().isLightTheme);
}

TEST_F(AccountSettingsTest, RowsWriteThroughTheSettersAndFollowTheState) {
  auto *rows = show(new PreferenceRows(context));
  auto *crosshair = rows->findChild<CrosshairSelector *>();
  // The point is taken from the widget's own tile geometry, so the test holds when sizes change.
  QTest::mouseClick(crosshair, Qt::LeftButton, {}, crosshair->tileRect(3).center());
  EXPECT_EQ(preferences.state().crosshairIndex, 3);
  // The selector shows the value it gets back from the preferences, so this checks the way back as
  // well as the way in.
  EXPECT_EQ(crosshair->current(), 3);
  auto *color = rows->findChild<CrosshairColorSelector *>();
  QTest::mouseClick(color, Qt::LeftButton, {}, color->tileRect(2).center());
  EXPECT_EQ(preferences.state().crosshairColorIndex, 2);
  // The fifth switch row is "Marketing Emails".
  const QList<PreferenceSwitch *> switches = rows->findChildren<PreferenceSwitch *>();
  // A fatal check, because the switches are used by index below.
  ASSERT_EQ(switches.size(), 5);
  EXPECT_FALSE(switches[4]->isChecked());
  QTest::mouseClick(switches[4], Qt::LeftButton);
  EXPECT_TRUE(preferences.state().marketingConsent);
  // The consent is stored with the place where it was given, here the settings. The defaults of a
  // sign-up name a different source.
  EXPECT_EQ(preferences.state().marketingConsentSource, "account_settings");
  // This change does not come from a click. The first switch must follow the preferences and not
  // just its own clicks.
  runTask(preferences.setHapticsEnabled(false));
  EXPECT_FALSE(switches[0]->isChecked());
}

TEST_F(AccountSettingsTest, AFailedResetLinkShowsItsSnackbarAndKeepsThePanel) {
  auto *security = show(new SecurityTabBody(context));
  security->openForgetPassword();
  QApplication::processEvents();
  auto *panel = window.findChild<ForgetPasswordView *>();
  ASSERT_NE(panel, nullptr);
  // The field starts with the signed-in user's address.
  EXPECT_EQ(panel->emailField()->text(), "ann@example.com");

  actions->resetFails = true;
  panel->emailField()->lineEdit()->setText("  ann@example.com ");
  runTask(panel->send());
  // The address is trimmed before the request, and the request is recorded even though it fails.
  EXPECT_EQ(actions->resets, std::vector<QString>{"ann@example.com"});
  EXPECT_EQ(snackbar(), kResetLinkFailed);
  // Comparing with the same pointer shows that the panel stayed, not that a new one was opened in
  // its place.
  EXPECT_EQ(window.findChild<ForgetPasswordView *>(), panel);
  EXPECT_EQ(window.findChild<PasswordResetSuccessDialog *>(), nullptr);

  panel->emailField()->lineEdit()->setText("   ");
  runTask(panel->send());
  // A blank address sends no request, so the count stays at the one from the failed attempt.
  EXPECT_EQ(actions->resets.size(), 1u);

  actions->resetFails = false;
  panel->emailField()->lineEdit()->setText("ann@example.com");
  // On success the panel goes away while its own send is still running, so the task is run
  // detached and the outcome is looked up in the window afterwards.
  runDetached(panel->send(), "send");
  settle();
  EXPECT_EQ(window.findChild<ForgetPasswordView *>(), nullptr);
  auto *success = window.findChild<PasswordResetSuccessDialog *>();
  ASSERT_NE(success, nullptr);
  // The address may be part of a longer sentence. Searching the joined text finds it there, while
  // searching the list would need a label that equals it.
  EXPECT_TRUE(labelTexts(*success).join("\n").contains("ann@example.com"));
  grabToPng(window, "password_reset_success");
}

TEST_F(AccountSettingsTest, AFailedDeletionKeepsTheUserWithTheMessage) {
  auto *button = show(new DeleteAccountButton(context));
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  auto *dialog = window.findChild<ConfirmationDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(labelTexts(*dialog).contains("Delete Account"));
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  QApplication::processEvents();
  // The deletion was attempted once after the confirmation and refused, so what follows checks the
  // failure and not a click that did nothing.
  EXPECT_EQ(actions->deletions, 1);
  EXPECT_EQ(snackbar(), kRecentAuthenticationMessage);
  EXPECT_EQ(window.findChild<DeleteAccountButton *>(), button);
  // Clearing the user record after a refused deletion would leave the user signed in with no
  // record to show.
  EXPECT_TRUE(appUser.value().has_value());
}

TEST_F(AccountSettingsTest, CancellingTheDeletionDeletesNothing) {
  auto *button = show(new DeleteAccountButton(context));
  button->handleTap();
  QApplication::processEvents();
  auto *dialog = window.findChild<ConfirmationDialog *>();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(actions->deletions, 0);
  // Cancelling is not a failure, so no message appears either.
  EXPECT_EQ(snackbar(), "");
}

TEST_F(AccountSettingsTest, TheMeasurementSystemChangesOnlyOnUse) {
  auto *screen = show(new MeasurementSystemScreen(context));
  // The screen starts from the stored system, so the first click below really is a change.
  EXPECT_EQ(screen->selection(), MeasurementSystem::imperial);
  QTest::mouseClick(screen->findChild<MeasurementOptionTile *>("metricOption"), Qt::LeftButton);
  EXPECT_EQ(screen->selection(), MeasurementSystem::metric);
  // Choosing a tile changes the screen's own selection and nothing else. The preference is written
  // when useSelection runs, so leaving the screen before that loses nothing but the choice.
  EXPECT_EQ(preferences.state().measurementSystem, MeasurementSystem::imperial);
  grabToPng(window, "measurement_system");
  runTask(screen->useSelection());
  EXPECT_EQ(preferences.state().measurementSystem, MeasurementSystem::metric);
}

} // namespace
} // namespace tavrin::test

namespace tavrin::test {
namespace {

TEST_F(AccountSettingsTest, TheAccountAndProfileScreensShowTheUserAndTheirActions) {
  auto *account = show(new AccountScreen(context));
  EXPECT_GT(grabToPng(window, "account_screen").colours, 20);
  const QStringList texts = labelTexts(*account);
  for (const char *expected : {"Ann Lee", "TUTORIAL", "PREFERENCES", "LEGAL", "Logout",
                               "Terms and Services", "Privacy Policy", "Tavrin intro walkthrough"})
    EXPECT_TRUE(texts.contains(expected)) << expected;
  // The version is read from the package information, so the check does not have to be edited with
  // each release.
  EXPECT_TRUE(texts.contains("Tavrin " + PackageInfo::current().version));
  // The first screen is removed so that it takes no part in the picture of the second.
  delete account;

  auto *profile = show(new ProfileScreen(context, "/profile/personal_details"));
  EXPECT_GT(grabToPng(window, "profile_screen").colours, 20);
  EXPECT_EQ(profile->findChild<CustomTextField *>("nameField")->text(), "Ann Lee");
  // The address is shown but cannot be edited here, unlike the name.
  EXPECT_TRUE(profile->findChild<CustomTextField *>("emailField")->lineEdit()->isReadOnly());
  EXPECT_NE(profile->findChild<DeleteAccountButton *>(), nullptr);
}

TEST_F(AccountSettingsTest, BothScreensOfferAPhoneNumberOnlyWhileTheUserHasNone) {
  struct Case {
    const char *screen;
    std::optional<UserPhoneNumber> phone;
    bool offered;
  };
  // A number made of spaces counts as none even with its country and dialling code filled in, so
  // the card is still offered.
  const Case cases[] = {
      {"account", std::nullopt, true},
      {"account", UserPhoneNumber{"US", "+1", "  "}, true},
      {"account", UserPhoneNumber{"GB", "+44", "2079460958"}, false},
      {"profile", std::nullopt, true},
      {"profile", UserPhoneNumber{"GB", "+44", "2079460958"}, false},
  };
  for (const Case &c : cases) {
    // Works on a copy of the current user so that nothing but the phone number differs between
    // cases.
    AppUser user = *appUser.value();
    user.phone = c.phone;
    appUser.set(user);
    // The two branches have unrelated pointer types, so one is cast to QWidget and the other then
    // converts to it.
    QWidget *screen = QString(c.screen) == "account"
                          ? static_cast<QWidget *>(new AccountScreen(context))
                          : new ProfileScreen(context, "/profile/personal_details");
    show(screen);
    const auto *card = screen->findChild<MissingPhoneNudgeCard *>();
    // The card exists on both screens in every case; having a number hides it and does not remove
    // it.
    ASSERT_NE(card, nullptr) << c.screen;
    EXPECT_EQ(card->isVisible(), c.offered) << c.screen;
    delete screen;
  }
}

TEST_F(AccountSettingsTest, TheNudgeOpensTheSheetStoresTheNumberAndGoes) {
  // The number is cleared before the screen is built, so the card is visible from the start.
  AppUser user = *appUser.value();
  user.phone.reset();
  appUser.set(user);
  auto *profile = show(new ProfileScreen(context, "/profile/personal_details"));
  auto *card = profile->findChild<MissingPhoneNudgeCard *>();
  ASSERT_TRUE(card && card->isVisible());
  const QStringList texts = labelTexts(*card);
  EXPECT_TRUE(texts.contains("Complete Profile"));
  EXPECT_EQ(card->addButton()->text(), "Add Phone No");
  grabToPng(window, "profile_screen_missing_phone");

  QTest::mouseClick(card->addButton(), Qt::LeftButton);
  settle();
  auto *sheet = window.findChild<AddPhoneNumberSheet *>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  // Just the national digits are entered. The field's preset country supplies the rest, US and +1.
  sheet->field()->setNumber("5551234567");
  // submit returns the joined number, +1 followed by 5551234567, while the action below receives
  // country, dialling code and digits as separate parts.
  EXPECT_EQ(runTask(sheet->submit()), QString("+15551234567"));
  ASSERT_EQ(actions->phones.size(), 1u);
  EXPECT_EQ(actions->phones[0], (UserPhoneNumber{"US", "+1", "5551234567"}));

  user.phone = actions->phones[0]; // the controller's update of the held record
  appUser.set(user);
  // The card listens to the user record, so it disappears without the screen being built again.
  EXPECT_FALSE(card->isVisible());
}

} // namespace
} // namespace tavrin::test
