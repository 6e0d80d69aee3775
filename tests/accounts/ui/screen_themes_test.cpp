// Every account screen, sheet and dialog in both themes and after a live switch each way:
// readable texts, visible icons, named controls.
#include "account_ui_fixture.h"

#include "accounts/model/auth_controller.h"
#include "accounts/ui/account_screens.h"
#include "accounts/ui/account_setting_desktop.h"
#include "accounts/ui/account_widgets.h"
#include "accounts/ui/login_screens.h"
#include "accounts/ui/verify_email_screen.h"
#include "app/ui/modals.h"
#include "app_run.h"
#include "screen_checks.h"

#include <QScrollArea>
#include <QScrollBar>

namespace tavrin::test {
namespace {

using AccountScreensTest = AccountWidgetTest;

// Opens `child` as the profile menu opens the account sheet on desktops.
void openSheet(QWidget &window, QWidget *child) {
  // The margins are left, top, right, bottom. Taken in full they use up 700 by 100 of the window,
  // so 1280x820 would leave 580x720 for the sheet and 1024x640 only 324x540.
  ModalOptions options;
  options.insetPadding = QMarginsF(350, 50, 350, 50);
  Methods::openAdaptiveModal(&window, child, std::move(options));
}

// Puts `screen` in the window.
void place(QWidget &window, QWidget *screen) { window.layout()->addWidget(screen); }

// Places a `W` of the context in the window and runs `open` on it (which opens a dialog).
template <typename W> ScreenBuilder placeThen(const AccountContext &context, void (W::*open)()) {
  // The member pointer is copied because the parameter is gone by the time the builder runs. The
  // context is held by reference, so the caller's object must outlive the builder.
  return [&context, open](QWidget &window) {
    auto *widget = new W(context);
    // The widget gets its place in the window before its handler runs, so the dialog is opened
    // from a widget that already has a parent window.
    place(window, widget);
    (widget->*open)();
  };
}

using AccountScreensLook = AccountScreensTest;

TEST_F(AccountScreensLook, EveryAccountScreenSheetAndDialogReadsInBothThemes) {
  const AccountContext &c = context;
  // The table holds builders rather than widgets: nothing is constructed until walkScreen calls
  // one, and each call makes a new screen for the window it is handed.
  const std::pair<const char *, ScreenBuilder> screens[] = {
      {"account_sheet_account",
       [&c](QWidget &window) { openSheet(window, new AccountSettingDesktop(c, 0)); }},
      {"account_sheet_security",
       [&c](QWidget &window) { openSheet(window, new AccountSettingDesktop(c, 1)); }},
      {"forgot_password_dialog",
       placeThen<SecurityTabBody>(c, &SecurityTabBody::openForgetPassword)},
      {"reset_link_sent_dialog",
       [](QWidget &window) {
         Methods::openAdaptiveModal(&window, new PasswordResetSuccessDialog("ann@example.com"));
       }},
      {"change_name_dialog", placeThen<AccountTabView>(c, &AccountTabView::editName)},
      {"logout_dialog", placeThen<LogoutButton>(c, &LogoutButton::handleTap)},
      {"delete_account_dialog", placeThen<DeleteAccountButton>(c, &DeleteAccountButton::handleTap)},
      {"account_screen", [&c](QWidget &window) { place(window, new AccountScreen(c)); }},
      {"profile_screen",
       [&c](QWidget &window) { place(window, new ProfileScreen(c, "/profile")); }},
      {"measurement_system_screen",
       [&c](QWidget &window) { place(window, new MeasurementSystemScreen(c)); }},
      {"privacy_policy_page",
       [&c](QWidget &window) {
         // The link opener is a stub that reports success, so a link followed from this page
         // starts no browser.
         place(window,
               new PolicyWebViewPage(PolicyType::privacy, c, [](const QUrl &) { return true; }));
       }},
  };
  for (const auto &[name, build] : screens)
    walkScreen(name, build);
}

TEST(AuthScreensLook, EverySignedOutScreenReadsInBothThemes) {
  runApp([](RootWindow &root, const QString &) {
    AppContainer &container = root.container();
    auto &auth = container.get<AuthController>();
    auto &router = container.get<AppRouter>();
    // The builders capture auth and router by reference from this callback, so the table has to be
    // walked before the callback returns.
    const std::pair<const char *, ScreenBuilder> screens[] = {
        {"onboarding_screen",
         [&](QWidget &window) { place(window, new OnBoardingScreenView(auth, router)); }},
        {"login_screen",
         [&](QWidget &window) { place(window, new LoginScreenView(auth, router)); }},
        {"signup_screen",
         [&](QWidget &window) { place(window, new SignUpScreenView(auth, router)); }},
        {"forgot_password_screen",
         [&](QWidget &window) { place(window, new ForgotPasswordScreenView(auth, router)); }},
    };
    for (const auto &[name, build] : screens)
      walkScreen(name, build);
  });
}

// The sheet's pages scroll inside the dialog, so the last row is reached on every window size.
TEST_F(AccountScreensTest, TheAccountSheetScrollsToItsLastRow) {
  for (const QSize size : {QSize(1280, 820), QSize(1440, 900), QSize(1024, 640)}) {
    for (int tab = 0; tab < AccountSettingDesktop::kTabCount; ++tab) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " tab " << tab);
      // A new window for each size and tab means that no scroll position or earlier sheet carries
      // over. It needs no layout, because the sheet is opened as a modal and not placed.
      QWidget window;
      window.resize(size);
      window.show();
      auto *sheet = new AccountSettingDesktop(context, tab);
      openSheet(window, sheet);
      settleScreen();
      // The panel, the lowest child and the shown part are all mapped to window coordinates.
      // Without that, their rectangles could not be compared.
      const QRect panel(sheet->mapTo(&window, QPoint()), sheet->size());
      ASSERT_TRUE(window.rect().contains(panel));
      QScrollArea *scroll = nullptr;
      // Pages of other tabs may have scroll areas too, so only one visible within the sheet
      // counts. If several were visible, the last one found would be used.
      for (QScrollArea *area : sheet->findChildren<QScrollArea *>())
        if (area->isVisibleTo(sheet))
          scroll = area;
      ASSERT_NE(scroll, nullptr);
      // The maximum is known only once the page is laid out, hence the settling before this. The
      // settling after it lets the children take their scrolled positions before they are
      // measured.
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      settleScreen();
      // The page's lowest control or text lies wholly inside the shown part of the panel.
      QWidget *page = scroll->widget();
      // A default QRect has its bottom at -1, so the first child ending at 0 or lower on screen
      // replaces it. If no child qualifies it stays null, and contains() then returns false, so an
      // empty page fails the check.
      QRect lowest;
      QString lowestName;
      // Widgets that have child widgets are passed over: a container can reach below its last row
      // through padding alone and would be mistaken for content.
      for (QWidget *child : page->findChildren<QWidget *>())
        if (child->isVisibleTo(page) && child->findChildren<QWidget *>().isEmpty()) {
          const QRect at(child->mapTo(&window, QPoint()), child->size());
          if (at.bottom() > lowest.bottom())
            std::tie(lowest, lowestName) = std::pair(at, child->objectName());
        }
      // The viewport is what clips the page, so it is measured instead of the scroll area, which
      // also covers its frame and scroll bars.
      const QRect shown(scroll->viewport()->mapTo(&window, QPoint()), scroll->viewport()->size());
      EXPECT_TRUE(shown.contains(lowest)) << lowestName.toStdString() << " ends at "
                                          << lowest.bottom() << ", below " << shown.bottom();
      // Lying inside the viewport proves nothing if the viewport itself runs past the sheet, so
      // that is ruled out as well.
      EXPECT_TRUE(panel.contains(shown));
    }
  }
}

} // namespace
} // namespace tavrin::test
