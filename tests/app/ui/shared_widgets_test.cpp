/*
 * Drives the shared widgets as a user would, with clicks, focus changes and resizes, then reads
 * back their text, geometry and results. The application theme is state shared by the whole
 * process, so tests that switch to dark end by applying light again. Pickers are coroutines: a
 * test starts one, finds its dialog in the window, clicks a button and only then runs the task to
 * get the colour. Widgets waiting for deferred deletion are flushed by hand where a later lookup
 * could still find them. Some tests also save a grab as a PNG.
 */
#include "../model/fake_auth.h"
#include "app/model/app_router.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/adaptive_nested_app_bar.h"
#include "app/ui/app_theme.h"
#include "app/ui/color_picker.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/keyboard_actions_helper.h"
#include "app/ui/logo_splash_view.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/toast.h"
#include "app/ui/tutorial_prompt_card.h"
#include "screen_checks.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAction>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(AppThemeTest, PaletteShadesAndThemesCarryTheirColours) {
  EXPECT_EQ(AppColors::blue(500).rgba(), 0xFF0F83FFu);
  EXPECT_EQ(AppColors::grey(450).rgba(), 0xFF333333u);
  EXPECT_EQ(AppColors::amber(600).rgba(), 0xFFFF8800u);
  EXPECT_EQ(AppColors::red(500).rgba(), 0xFFFF3B30u);
  // Grey has a 450 shade and blue has none. Asking for a missing shade throws instead of returning
  // a neighbouring one, so a wrong number shows up at once.
  EXPECT_THROW(AppColors::blue(450), std::out_of_range);
  // 0.2 is an alpha byte of 51 out of 255. fromRgba is needed to see it, as QColor's plain QRgb
  // constructor drops the alpha and makes the colour opaque.
  EXPECT_EQ(QColor::fromRgba(AppColors::areaFill).alphaF(), 0.2f);

  const std::pair<AppTheme, QRgb> themes[] = {{AppTheme::light(), 0xFFFFFFFF},
                                              {AppTheme::dark(), 0xFF12151B}};
  for (const auto &[theme, surface] : themes) {
    EXPECT_EQ(theme.palette.color(QPalette::Window).rgba(), surface);
    EXPECT_EQ(theme.palette.color(QPalette::Highlight), AppColors::blue(500));
    EXPECT_FALSE(theme.styleSheet.isEmpty());
  }
  EXPECT_TRUE(AppTheme::forMode(ThemeMode::dark).isDark);
  AppTheme::dark().apply();
  EXPECT_TRUE(AppTheme::current().isDark);
  // Tooltips come after the design's wait, whichever theme; a theme change keeps the style.
  const QStyle *style = QApplication::style();
  EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay), int(kTooltipWait.count()));
  EXPECT_EQ(kTooltipWait, std::chrono::milliseconds(400));
  AppTheme::dark().apply();
  EXPECT_EQ(QApplication::style(), style);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF12151Bu);
  AppTheme::light().apply();
}

TEST(LogoSplashViewTest, TheLogoWithTheNameTakesTheThemesInkAndStandsCentred) {
  // One splash serves both rounds and is made before either theme is applied, so logoRect has to
  // hold for the theme in force when it is called.
  LogoSplashView splash;
  splash.resize(1440, 900);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
    theme.apply();
    const QString path = LogoSplashView::splashLogoPath(theme);
    EXPECT_TRUE(
        path.endsWith(dark ? "logos/dark_logo_with_text.svg" : "logos/light_logo_with_text.svg"));
    ASSERT_TRUE(QSvgRenderer(path).isValid());
    const QRectF logo = splash.logoRect();
    EXPECT_DOUBLE_EQ(logo.height(), LogoSplashView::kLogoHeight);
    EXPECT_GT(logo.width(), 2 * logo.height()); // the name beside the tile
    // Both sides use QRectF, which gives the true centre (720, 450); the integer QRect would round
    // to (719, 449) and make a centred logo look half a pixel off or more.
    EXPECT_EQ(logo.center(), QRectF(splash.rect()).center());
  }
  AppTheme::light().apply();
}

TEST(AdaptiveNestedAppBarTest, CrumbsLeadBackAlongTheLocation) {
  test::FakeAuth auth;
  auth.set(AuthenticationState::Status::authenticated, "u1");
  // The push on top of the start location leaves two entries, so the single entry found after
  // goBack shows that the upper one has gone.
  AppRouter router(auth, "/profile");
  router.push("/personal_details");
  AdaptiveNestedAppBar bar(router, "/profile/personal_details");
  bar.resize(1280, 64);
  std::vector<std::pair<QString, bool>> crumbs;
  for (const QPushButton *crumb : bar.findChildren<QPushButton *>("crumb"))
    crumbs.push_back({crumb->text(), crumb->isEnabled()});
  // The last crumb is the page already shown, so it is disabled; the one before it is the way back
  // and stays clickable.
  const std::vector<std::pair<QString, bool>> expected = {{"Account", true}, {"Profile", false}};
  EXPECT_EQ(crumbs, expected);
  // Wider than a phone: back goes to the previous crumb rather than popping.
  bar.goBack();
  EXPECT_EQ(router.current().location, "/profile");
  EXPECT_EQ(router.entries().size(), 1u);
}

TEST(CustomTextFieldTest, ValidationShowsItsErrorAndTheToggleRevealsThePassword) {
  CustomTextField field("Password", "Enter password");
  // The validator returns the message to show, or nullopt when the text is fine. The field starts
  // empty, so the first validate() fails and the message is kept in errorText() until a later
  // validate() passes.
  field.setValidator([](const QString &text) -> std::optional<QString> {
    if (text.isEmpty())
      return QString("Please enter a password");
    return std::nullopt;
  });
  EXPECT_FALSE(field.validate());
  EXPECT_EQ(field.errorText(), "Please enter a password");
  field.lineEdit()->setText("secret");
  EXPECT_TRUE(field.validate());
  EXPECT_TRUE(field.errorText().isEmpty());

  field.setObscured(true);
  EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
  auto *toggle = field.lineEdit()->findChild<QAction *>("visibilityToggle");
  ASSERT_NE(toggle, nullptr);
  // The action flips the state at each trigger, so two of them lead from hidden to readable and
  // back to hidden.
  toggle->trigger();
  EXPECT_FALSE(field.isObscured());
  toggle->trigger();
  EXPECT_TRUE(field.isObscured());
}

TEST(KeyboardActionsBarTest, ArrowsWalkTheFieldsInOrderAndDoneTakesTheFocusAway) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    QWidget form;
    auto *column = new QVBoxLayout(&form);
    QLineEdit *fields[] = {new QLineEdit, new QLineEdit, new QLineEdit};
    // Focus needs somewhere to start that is not one of the bar's three fields, so that the bar
    // can be seen hidden before it appears.
    auto *outside = new QLineEdit;
    for (QLineEdit *field : fields)
      column->addWidget(field);
    KeyboardActionsBar *bar =
        KeyboardActionsHelper::multipleFields({fields[0], fields[1], fields[2]});
    column->addWidget(bar);
    column->addWidget(outside);
    form.resize(320, 200);
    form.show();
    form.activateWindow();
    // Focus takes effect only in the active window. Everything below depends on it, so the test
    // stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    outside->setFocus(); // a field it does not cover
    EXPECT_FALSE(bar->isVisible());

    fields[0]->setFocus();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    // Two clicks go from field 0 over 1 to 2. There the next button is disabled, as the previous
    // one was on field 0: the walk stops at both ends and does not wrap around.
    bar->nextButton()->click();
    bar->nextButton()->click();
    EXPECT_EQ(QApplication::focusWidget(), fields[2]);
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    test::grabToPng(form, dark ? "keyboard_actions_bar_dark" : "keyboard_actions_bar_light");
    bar->previousButton()->click();
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_EQ(bar->focusedIndex(), 1);

    bar->doneButton()->click();
    EXPECT_FALSE(fields[1]->hasFocus());
    // -1 stands for no covered field having the focus, and the bar hides in that state.
    EXPECT_EQ(bar->focusedIndex(), -1);
    EXPECT_FALSE(bar->isVisible());
  }
  AppTheme::light().apply();
}

TEST(PrimaryButtonTest, ALoadingButtonShowsTheSpinnerAndIgnoresClicks) {
  PrimaryButton button("Sign in");
  button.resize(200, 48);
  // isVisible() is true only when the parents are shown too, so without this the spinner check
  // would fail even while loading.
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(&button, Qt::LeftButton);
  button.setLoading(true);
  EXPECT_TRUE(button.text().isEmpty());
  EXPECT_TRUE(button.findChild<AdaptiveIndicator *>()->isVisible());
  QTest::mouseClick(&button, Qt::LeftButton);
  // The one click counted is the one made before loading; the second reached a loading button and
  // emitted nothing.
  EXPECT_EQ(clicks, 1);
  button.setLoading(false);
  // The text was emptied while loading, so the button has to keep its label apart from text() to
  // bring it back.
  EXPECT_EQ(button.text(), "Sign in");
}

// A label elided in a window too narrow for it shows whole again once the window is wide
// enough, and the button keeps its width while loading.
TEST(PrimaryButtonTest, AnElidedLabelShowsWholeOnceThereIsRoomAgain) {
  QWidget row;
  auto *layout = new QHBoxLayout(&row);
  // With the default constraint the layout would raise the window's minimum size to what its
  // children need, and the window could never be squeezed to 120 px.
  layout->setSizeConstraint(QLayout::SetNoConstraint); // the window takes the size it is given
  auto *title = new QLabel("Complete Profile");
  auto *button = new PrimaryButton("Add Phone No");
  // The title takes the spare width through its stretch of 1, so in the wide window the button
  // stays near its own preferred width.
  layout->addWidget(title, 1);
  layout->addWidget(button);
  row.resize(120, 60);
  row.show();
  // Layout changes are delivered as posted events; without running them the button would still
  // have its old width and text.
  QCoreApplication::processEvents();
  // An assertion, because the rest proves nothing unless the label was really shortened first.
  ASSERT_NE(button->text(), "Add Phone No"); // squeezed
  row.resize(600, 60);
  QCoreApplication::processEvents();
  EXPECT_EQ(button->text(), "Add Phone No");
  EXPECT_GE(button->width(), button->fullLabelWidth());
  const int wide = button->width();
  button->setLoading(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(button->width(), wide);
}

TEST(LoadingOverlayTest, TheBarrierCoversTheChildOnlyWhileLoading) {
  int clicks = 0;
  auto *child = new QPushButton("Under");
  QObject::connect(child, &QPushButton::clicked, [&] { ++clicks; });
  LoadingOverlay overlay(child);
  overlay.resize(300, 200);
  overlay.show();
  overlay.setLoading(true);
  // childAt finds the topmost widget at the middle of the 300 by 200 overlay, where a real click
  // would land. Clicking `child` directly would bypass the barrier, as QTest sends the event to
  // the widget it is given. The point (5, 5) is in that widget's own coordinates.
  QTest::mouseClick(overlay.childAt(150, 100), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 0);
  overlay.setLoading(false);
  QTest::mouseClick(child, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST(ColorPickerTest, SelectReturnsTheColourAndCancelReturnsNone) {
  QWidget window;
  window.resize(1280, 820);
  window.show();
  for (const char *action : {"Select", "Cancel"}) {
    // The coroutine runs up to its first wait at once, so the dialog can already be looked up on
    // the next line while the result is still pending.
    QCoro::Task<std::optional<QColor>> picked = showAdaptiveColorPicker(&window, Qt::red);
    auto *picker = window.findChild<QColorDialog *>("colorPicker");
    ASSERT_NE(picker, nullptr);
    picker->setCurrentColor(QColor(0x0F83FF));
    if (QString(action) == "Select")
      EXPECT_GE(test::grabToPng(window, "color_picker").colours, 8);
    for (QPushButton *button : window.findChildren<QPushButton *>())
      if (button->text() == action && button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    // Runs the task to its end, which is possible because the click above has already closed the
    // dialog; without that click it would have nothing to finish on.
    const std::optional<QColor> colour = test::runTask(std::move(picked));
    if (QString(action) == "Select")
      EXPECT_EQ(colour, QColor(0x0F83FF));
    else
      EXPECT_EQ(colour, std::nullopt);
    // Deletes what this round left behind, so that the next round's findChild cannot return the
    // old picker.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// On phones and tablets the picker is a touch form: swatches a finger taps, the colour it opened
// with first when the swatches lack it, and touch-sized Cancel and Select; no spectrum or fields.
TEST(ColorPickerTest, PhonesAndTabletsPickFromTouchSizedSwatches) {
  test::MobileTarget target;
  const QColor own(0xFFE8F879); // the label background's default, not a swatch
  for (const QSize screen : {QSize(390, 844), QSize(1024, 1366)}) {
    SCOPED_TRACE(screen.width());
    QWidget window;
    window.resize(screen);
    window.show();
    // The rounds cover three outcomes: "Blue" taps a swatch and then Select, "Select" keeps the
    // colour the picker opened with, and "Cancel" yields no colour although one is checked.
    for (const char *action : {"Blue", "Select", "Cancel"}) {
      SCOPED_TRACE(action);
      QCoro::Task<std::optional<QColor>> picked = showAdaptiveColorPicker(&window, own);
      test::settleScreen();
      QWidget *picker = window.findChild<QWidget *>("colorPicker");
      ASSERT_NE(picker, nullptr);
      EXPECT_EQ(window.findChild<QColorDialog *>(), nullptr);
      std::vector<QAbstractButton *> swatches;
      QAbstractButton *cancel = nullptr, *select = nullptr;
      // Cancel and Select are told apart by their text; the rest count as swatches, which carry
      // their names only as accessible names.
      for (QAbstractButton *button : picker->findChildren<QAbstractButton *>()) {
        if (button->text() == "Cancel")
          cancel = button;
        else if (button->text() == "Select")
          select = button;
        else
          swatches.push_back(button);
      }
      ASSERT_TRUE(cancel && select);
      ASSERT_EQ(swatches.size(), 22u); // the own colour and 21 swatches
      EXPECT_EQ(swatches.front()->accessibleName(), "Current color");
      EXPECT_TRUE(swatches.front()->isChecked());
      for (const QWidget *control : std::vector<const QWidget *>(swatches.begin(), swatches.end()))
        EXPECT_GE(std::min(control->width(), control->height()), kMinTouchTarget)
            << control->accessibleName().toStdString();
      for (const QWidget *button : {cancel, select}) {
        EXPECT_GE(button->height(), kMinTouchTarget);
        // Maps the button's corner into the picker's coordinates, since its own geometry is
        // relative to its direct parent, and demands that it lies wholly inside.
        EXPECT_TRUE(
            picker->rect().contains(QRect(button->mapTo(picker, QPoint()), button->size())));
      }
      if (QString(action) == "Blue") {
        const auto blue = std::find_if(swatches.begin(), swatches.end(), [](auto *swatch) {
          return swatch->accessibleName() == "Blue";
        });
        ASSERT_NE(blue, swatches.end());
        QTest::mouseClick(*blue, Qt::LeftButton);
        EXPECT_TRUE((*blue)->isChecked());
        // One swatch is checked at a time: checking Blue clears the current colour's mark.
        EXPECT_FALSE(swatches.front()->isChecked());
      }
      QTest::mouseClick(QString(action) == "Cancel" ? cancel : select, Qt::LeftButton);
      const std::optional<QColor> colour = test::runTask(std::move(picked));
      if (QString(action) == "Blue")
        EXPECT_EQ(colour, QColor(0xFF2196F3));
      else if (QString(action) == "Select")
        EXPECT_EQ(colour, own);
      else
        EXPECT_EQ(colour, std::nullopt);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST(ColorPickerLook, TheTouchPickerOnAPhone) {
  test::MobileTarget target;
  // Left open: each dialog goes with its window, which ends its wait.
  std::vector<QCoro::Task<std::optional<QColor>>> open;
  test::walkScreen("color_picker_touch",
                   [&](QWidget &window) {
                     window.show();
                     open.push_back(showAdaptiveColorPicker(&window, QColor(0xFF2196F3)));
                   },
                   {390, 844});
}

TEST(ToastTest, ANewerToastReplacesTheOlderOne) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  Toast::show(&window, "Phone number added");
  Toast::show(&window, "Saved");
  // The replaced toast may only be marked for deletion at this point; delivering those events
  // first keeps it out of the count.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto toasts = window.findChildren<QLabel *>("toast");
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts.front()->text(), "Saved");
  EXPECT_EQ(toasts.front()->geometry().center().x(), window.rect().center().x());
}

} // namespace
} // namespace tavrin

namespace tavrin {
namespace {

TEST(TutorialPromptCardTest, EachButtonCallsItsOwnCallback) {
  std::vector<QString> calls;
  // The callbacks are matched by position: watch, dismiss, close. The buttons are clicked in the
  // same order, so two swapped callbacks would change the recorded list.
  TutorialPromptCard card({[&] { calls.push_back("watch"); }, [&] { calls.push_back("dismiss"); },
                           [&] { calls.push_back("close"); }});
  card.resize(420, 200);
  EXPECT_GT(test::grabToPng(card, "tutorial_prompt_card").colours, 8);
  for (const char *name : {"watchButton", "dismissButton", "closeButton"})
    QTest::mouseClick(card.findChild<QAbstractButton *>(name), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<QString>{"watch", "dismiss", "close"}));
  EXPECT_EQ(card.findChild<QLabel *>("promptTitle")->text(), "Watch Tavrin tutorial");
}

TEST(TutorialPromptCardTest, ButtonsShowTheirWholeLabelsStackedOnPhonesSideBySideWhenWide) {
  for (const auto &[width, stacked] : {std::pair{390, true}, std::pair{640, false}}) {
    SCOPED_TRACE(width);
    TutorialPromptCard card({});
    card.resize(width, card.heightForWidth(width));
    card.show();
    QCoreApplication::processEvents();
    // The height is measured again once the card is shown, because fonts and style settle when a
    // widget is first polished and can change the height it needs at this width.
    card.resize(width, card.heightForWidth(width));
    QCoreApplication::processEvents();
    auto *dismiss = card.findChild<PrimaryButton *>("dismissButton");
    auto *watch = card.findChild<PrimaryButton *>("watchButton");
    EXPECT_EQ(dismiss->text(), "I know how to use Tavrin");
    EXPECT_EQ(watch->text(), "Yes, Show me");
    // Stacked, the watch button comes first.
    EXPECT_EQ(watch->geometry().bottom() < dismiss->geometry().top(), stacked);
    // A card that reports too small a height for its width would push the lower button out of its
    // rectangle, above all when stacked at 390 px.
    EXPECT_TRUE(card.rect().contains(dismiss->geometry()));
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      QCoreApplication::processEvents();
      test::grabToPng(
          card, QString("tutorial_prompt_card_%1_%2").arg(width).arg(dark ? "dark" : "light"));
    }
    // Inside the loop, so that the next width is also measured in the light theme.
    AppTheme::light().apply();
  }
}

} // namespace
} // namespace tavrin
