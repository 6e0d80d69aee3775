/*
 * Exercises the forced update screen, the tutorials list and grid, the help sheet and the policy
 * pages, along with the helpers that vet links and compute thumbnail geometry. The cloud tests
 * write documents straight into an in-process server, let a signed-in client load them, and wait
 * for the resulting state before looking at widgets. Links leave the widgets through callbacks
 * that record them, so a test can tell exactly what would have been opened. Loading is
 * asynchronous, so the order is to store the data, build the widget, wait, process events and only
 * then check.
 */
#include "account_ui_fixture.h"
#include "cloud_fixture.h"

#include "accounts/model/help_center.h"
#include "accounts/model/tutorials.h"
#include "accounts/ui/account_screens.h"
#include "accounts/ui/force_update_screen.h"
#include "accounts/ui/help_center_sheet.h"
#include "accounts/ui/tutorials_view.h"
#include "app/model/app_config.h"
#include "app/model/web_link.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "cloud_server/document_store.h"
#include "screen_checks.h"
#include "sync/firebase_paths.h"
#include "widget_grab.h"

#include <QBuffer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

namespace tavrin::test {
namespace {

// Gathers labels at every depth, hidden ones included, so finding a text here shows that it
// exists, not that it can be seen.
QStringList labelTexts(const QWidget &widget) {
  QStringList texts;
  for (const QLabel *label : widget.findChildren<QLabel *>())
    texts << label->text();
  return texts;
}

TEST(WebLinkTest, OnlyHttpAndHttpsLinksWithAHostAreOpened) {
  const std::pair<const char *, const char *> cases[] = {
      {"https://apps.example.com/tavrin", "https://apps.example.com/tavrin"},
      {"  http://example.com/update  ", "http://example.com/update"},
      {"HTTPS://Example.com/x", "https://example.com/x"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"mailto:help@example.com", nullptr},
      {"example.com/no-scheme", nullptr},
      {"https://", nullptr},
      {"ht tp://broken", nullptr},
      {"%%%garbage%%%", nullptr},
      {"", nullptr}};
  for (const auto &[text, expected] : cases) {
    const std::optional<QUrl> url = webLinkUrl(text);
    EXPECT_EQ(url.has_value(), expected != nullptr) << text;
    // Runs only when both sides have a value. A mismatch was already reported above, and going on
    // would read an empty optional or compare with a null string.
    if (url && expected)
      EXPECT_EQ(url->toString(), expected) << text;
  }
}

// Builds update screens whose opener writes to a list instead of starting a browser. The opener
// captures the fixture, so a screen must not be used after the fixture is gone.
class ForceUpdateScreenTest : public ::testing::Test {
protected:
  std::unique_ptr<ForceUpdateScreen> screen(std::optional<QString> link) {
    auto made = std::make_unique<ForceUpdateScreen>(link, std::nullopt, [this](const QUrl &url) {
      opened.push_back(url.toString());
      return true;
    });
    made->resize(834, 720);
    return made;
  }
  std::vector<QString> opened;
};

TEST_F(ForceUpdateScreenTest, ShowsTheDefaultMessageAndOpensOnlyWebLinks) {
  AppTheme::light().apply();
  auto withoutLink = screen(std::nullopt);
  withoutLink->show();
  const Grab grab = grabToPng(*withoutLink, "force_update_screen");
  EXPECT_GT(grab.colours, 20);
  const QStringList texts = labelTexts(*withoutLink);
  EXPECT_TRUE(texts.contains("New Update Available"));
  EXPECT_TRUE(texts.contains(ForceUpdateScreen::kDefaultMessage));
  // With no link there is nothing to open, so the button is disabled. A link made only of spaces
  // counts as none.
  EXPECT_FALSE(withoutLink->updateButton()->isEnabled());
  EXPECT_FALSE(screen("   ")->updateButton()->isEnabled());

  // The button is enabled for any link that is not blank, even an unusable one. The refusal comes
  // at the click: a file or javascript link leaves the list of opened addresses empty.
  const std::pair<const char *, bool> links[] = {{"https://store.example.com/tavrin", true},
                                                 {"http://store.example.com/tavrin", true},
                                                 {"file:///Applications/Tavrin.app", false},
                                                 {"javascript:alert(1)", false},
                                                 {"not a link at all", false}};
  for (const auto &[link, opens] : links) {
    // The list belongs to the fixture and would otherwise still hold the address from the previous
    // link.
    opened.clear();
    auto withLink = screen(QString(link));
    EXPECT_TRUE(withLink->updateButton()->isEnabled()) << link;
    QTest::mouseClick(withLink->updateButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), opens ? 1u : 0u) << link;
  }
}

// Widgets over the in-process cloud.
class CloudWidgetTest : public CloudClientTest {
protected:
  // The client is signed in before any widget is built. The window gets its layout here because
  // show() adds to it, and the layout and the snackbar host both belong to the window.
  CloudWidgetTest() : app(device("a")) {
    AppTheme::light().apply();
    signIn(*app);
    window.resize(1280, 820);
    new QVBoxLayout(&window);
    host = new SnackbarHost(&window);
  }
  // Writes on the server side in a transaction, not through the client, so the client has to fetch
  // the document as it would any other data.
  void put(const QString &path, const Map &data) {
    server().documents().transact([&](DocumentTransaction &txn) {
      txn.put(DocumentPath::document(path.toStdString()), data);
    });
  }
  // The layout makes the window the widget's parent, so callers get a plain pointer they must not
  // delete while relying on the window. Events are processed so that the widget has its geometry
  // on return.
  template <typename W> W *show(W *widget) {
    window.layout()->addWidget(widget);
    window.show();
    QApplication::processEvents();
    return widget;
  }
  // Members are destroyed in reverse order, so the window and the widgets in it go before the
  // client app they were built on.
  std::unique_ptr<CloudApp> app;
  QWidget window;
  SnackbarHost *host;
};

// The documents are stored oldest first, dated 1, 2 and 3 March. Newest first therefore reverses
// them: tile 0 is t2, titled "part 3", and tile 1 is t1, whose address ends in /1.
TEST_F(CloudWidgetTest, TheTutorialsListShowsRowsNewestFirst) {
  for (int i = 0; i < 3; ++i)
    put(FirebasePaths::appTutorialC() + "/t" + QString::number(i),
        {{"id", "t" + std::to_string(i)},
         {"title", "Measuring walls, part " + std::to_string(i + 1)},
         {"url", "https://videos.example.com/" + std::to_string(i)},
         {"date", timestampValue(DateTime::utc(2025, 3, 1 + i))}});
  TutorialNotifier notifier(*app);
  std::vector<QString> opened;
  auto *view = show(new TutorialsView(
      notifier, TutorialsViewLayout::list, [] { return new QLabel("failed"); },
      [&opened](const QString &url) { opened.push_back(url); }));
  // The tiles depend on loaded data, so the state is awaited first. The events processed after it
  // let the view turn that state into rows.
  ASSERT_TRUE(
      waitUntil([&] { return notifier.state().kind == TutorialNotifier::State::Kind::data; }));
  QApplication::processEvents();
  const QList<TutorialTile *> tiles = view->findChildren<TutorialTile *>();
  ASSERT_EQ(tiles.size(), 3);
  EXPECT_EQ(tiles[0]->findChild<QLabel *>("tutorialTitle")->text(), "Measuring walls, part 3");
  EXPECT_EQ(view->findChildren<TutorialLinkSubtitle *>().size(), 3);
  const Grab grab = grabToPng(window, "tutorials_list");
  EXPECT_GT(grab.colours, 20);
  QTest::mouseClick(tiles[1], Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QString>{"https://videos.example.com/1"});
}

TEST(TutorialGridTest, ShapesThumbnailPlacesAndDownloadShares) {
  // The shape is a column count and the width of a card divided by its height. One tutorial gets a
  // single wide card. From two on there are two columns of tall ones: at 0.75 a card 150 wide is
  // 200 high.
  EXPECT_EQ(tutorialGridShape(1), (TutorialGridShape{1, 1.5}));
  EXPECT_EQ(tutorialGridShape(2), (TutorialGridShape{2, 0.75}));
  EXPECT_EQ(tutorialGridShape(7), (TutorialGridShape{2, 0.75}));

  struct Place {
    QSizeF image;
    QRectF card;
    bool fitHeight;
    QRectF drawn;
  };
  // With fitHeight the image is scaled to the card's height and centred: 400x200 stays as it is
  // and starts at (300 - 400) / 2 = -50. Without it the larger factor wins so that the card is
  // covered: 400x100 is scaled by max(0.75, 2) = 2 to 800x200 and starts at 10 + (300 - 800) / 2 =
  // -240. An image without width gives an empty rectangle.
  const Place places[] = {
      {{400, 200}, {0, 0, 300, 200}, true, {-50, 0, 400, 200}},      // wider: cut at the sides
      {{100, 200}, {0, 0, 300, 200}, true, {100, 0, 100, 200}},      // narrower: bars beside
      {{100, 100}, {0, 0, 300, 200}, false, {0, -50, 300, 300}},     // covers the width
      {{400, 100}, {10, 10, 300, 200}, false, {-240, 10, 800, 200}}, // covers the height
      {{0, 100}, {0, 0, 300, 200}, false, {}},                       // an empty image
  };
  for (const Place &p : places)
    EXPECT_EQ(tutorialThumbnailRect(p.image, p.card, p.fitHeight), p.drawn) << p.image.width();

  // A total of -1 or 0 yields no share, which avoids dividing by an unknown or zero size.
  // Otherwise the share is received / total, capped at 1: 100 of 400 is 0.25, and 900 of 400 is 1
  // instead of 2.25.
  const std::tuple<qint64, qint64, std::optional<double>> shares[] = {
      {0, -1, std::nullopt}, {500, 0, std::nullopt}, {0, 400, 0.0},
      {100, 400, 0.25},      {400, 400, 1.0},        {900, 400, 1.0}};
  for (const auto &[received, total, share] : shares)
    EXPECT_EQ(downloadFraction(received, total), share) << received << "/" << total;

  // The indicator limits values itself, so 1.7 is stored as 1. No value is kept as no value and is
  // not turned into 0.
  AdaptiveIndicator indicator;
  indicator.setProgress(1.7);
  EXPECT_EQ(indicator.progress(), 1.0);
  indicator.setProgress(std::nullopt);
  EXPECT_EQ(indicator.progress(), std::nullopt);
}

class TutorialGridWidgetTest : public CloudWidgetTest {
protected:
  // `count` tutorials, newest first; the first `withThumbnail` carry a picture stored in the
  // cloud, the others an empty thumbnail text.
  void putTutorials(int count, int withThumbnail) {
    // The client is already signed in by the base fixture. Signing in again supplies the uid,
    // which is part of the storage path below.
    const QString uid = signIn(*app);
    for (int i = 0; i < count; ++i) {
      QString thumbnail;
      if (i < withThumbnail) {
        // A new QImage has undefined pixels, so the gradient is painted over its whole area.
        QImage picture(320, 180, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 320, 180);
        gradient.setColorAt(0, QColor(0xF5, 0x8A, 0x1F));
        gradient.setColorAt(1, QColor(0x1F, 0x4E, 0xF5));
        painter.fillRect(picture.rect(), gradient);
        // Painting must be finished before the image is encoded, while the painter itself is still
        // in scope.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        picture.save(&buffer, "PNG");
        // Waits for the upload to finish, because the document needs the download address that
        // comes back with the result.
        thumbnail = runTask(app->storage().putData("users/" + uid + "/projects/thumbs/" +
                                                       QString::number(i) + ".png",
                                                   png, "image/png"))
                        .downloadUrl;
      }
      // Dates run backwards from 20 January, so g0 is the newest and card i shows tutorial g<i>.
      // The day is 20 - i, which keeps the date valid for up to 20 tutorials.
      put(FirebasePaths::appTutorialC() + "/g" + QString::number(i),
          {{"id", "g" + std::to_string(i)},
           {"title", "Grid"},
           {"thumbnail", thumbnail.toStdString()},
           {"url", "https://videos.example.com/g" + std::to_string(i)},
           {"date", timestampValue(DateTime::utc(2025, 1, 20 - i))}});
    }
  }
  QList<TutorialCard *> showGrid() {
    window.resize(420, 820); // a phone's width: the cards fit without scrolling
    // Kept in the fixture and not in a local variable, since the view goes on using the notifier
    // after this function has returned.
    notifier = std::make_unique<TutorialNotifier>(*app);
    auto *view = show(new TutorialsView(
        *notifier, TutorialsViewLayout::grid, {},
        [this](const QString &url) { opened.push_back(url); }, &network));
    // An ASSERT cannot be used here because it returns without a value, and this function returns
    // the cards. The callers assert the card count instead, before they index the list.
    EXPECT_TRUE(
        waitUntil([&] { return notifier->state().kind == TutorialNotifier::State::Kind::data; }));
    QApplication::processEvents();
    return view->findChildren<TutorialCard *>();
  }
  QNetworkAccessManager network;
  std::unique_ptr<TutorialNotifier> notifier;
  std::vector<QString> opened;
};

TEST_F(TutorialGridWidgetTest, TwoOrMoreSitInTwoColumnsOfTallCards) {
  putTutorials(3, 2);
  const QList<TutorialCard *> cards = showGrid();
  ASSERT_EQ(cards.size(), 3);
  // The pictures are downloaded after the tutorial data has arrived, so they need a wait of their
  // own.
  ASSERT_TRUE(waitUntil([&] { return cards[0]->hasThumbnail() && cards[1]->hasThumbnail(); }));
  QApplication::processEvents();
  // The third tutorial has an empty thumbnail text, so nothing is loading for it: it shows the
  // placeholder and no spinner.
  EXPECT_EQ(cards[2]->spinner(), nullptr);
  EXPECT_TRUE(cards[2]->showsPlaceholder());
  EXPECT_EQ(cards[0]->y(), cards[1]->y()); // side by side
  // With two columns the third card wraps to the next row, below the first.
  EXPECT_GT(cards[2]->y(), cards[0]->y());
  for (const TutorialCard *card : cards)
    EXPECT_NEAR(card->height(), card->width() / 0.75, 1.0);
  grabToPng(window, "tutorials_grid");
  QTest::mouseClick(cards[1], Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QString>{"https://videos.example.com/g1"});
}

TEST_F(TutorialGridWidgetTest, OneIsASingleWideCard) {
  putTutorials(1, 1);
  const QList<TutorialCard *> cards = showGrid();
  ASSERT_EQ(cards.size(), 1);
  ASSERT_TRUE(waitUntil([&] { return cards[0]->hasThumbnail(); }));
  QApplication::processEvents();
  // In the 420 wide window the card must be wider than 210, which a card in a two-column grid
  // could not be. Its height follows from the ratio for one tutorial: 300 wide would be 200 high.
  EXPECT_GT(cards[0]->width(), window.width() / 2);
  EXPECT_NEAR(cards[0]->height(), cards[0]->width() / 1.5, 1.0);
  grabToPng(window, "tutorials_grid_single");
}

TEST_F(CloudWidgetTest, TheHelpSheetRejectsABlankQuestionAndSendsATicket) {
  ConfigRepository configRepository(*app);
  AppConfigProvider config(configRepository);
  HelpCenterRepository tickets(*app);
  AppUserNotifier appUser;
  // Records the mail links the controller asks to open, so that the test can show at the end that
  // none was requested.
  std::vector<QUrl> mails;
  HelpCenterTicketController controller(tickets, config, appUser, [&mails](const QUrl &url) {
    mails.push_back(url);
    return true;
  });
  window.show();
  auto *sheet = new HelpCenterSheet(
      controller, "Help Center",
      "Send questions you have about Tavrin, our team will answer in under 24 hours.");
  Methods::openAdaptiveModal(&window, sheet);
  QApplication::processEvents();
  const Grab grab = grabToPng(window, "help_center_sheet");
  EXPECT_GT(grab.colours, 20);
  EXPECT_TRUE(labelTexts(*sheet).contains("Help Center"));
  EXPECT_EQ(sheet->questionField()->placeholderText(), "Enter question");

  // Four spaces count as no question. The error is set by submit() itself, and the controller's
  // state is still data, so no ticket is on its way.
  sheet->questionField()->setPlainText("    ");
  sheet->submit();
  EXPECT_EQ(sheet->errorText(), "Please enter your question");
  EXPECT_EQ(controller.state().kind, HelpCenterTicketController::State::Kind::data);

  sheet->questionField()->setPlainText("  How do I set a scale?  ");
  sheet->submit();
  EXPECT_TRUE(sheet->errorText().isEmpty());
  // The prompt comes up only after the ticket has gone through the cloud, so it is awaited. The
  // error from the blank attempt has been cleared by then.
  ASSERT_TRUE(waitUntil([&] { return window.findChild<HelpCenterEmailPrompt *>() != nullptr; }));
  auto *prompt = window.findChild<HelpCenterEmailPrompt *>();
  EXPECT_TRUE(labelTexts(*prompt).contains("Ticket registered"));
  grabToPng(window, "help_center_email_prompt");
  QTest::mouseClick(prompt->findChild<PrimaryButton *>("keepTicketButton"), Qt::LeftButton);
  // Closed widgets are removed by deferred deletion, which plain event processing can leave
  // pending outside a running event loop. Sending those events on each round lets the sheet really
  // disappear, since findChild would go on finding it until then.
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<HelpCenterSheet *>() == nullptr;
  }));
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->text, kTicketSent);
  EXPECT_TRUE(mails.empty());
  // The controller must be back in its default state, so that the next sheet does not start with
  // the outcome of this ticket.
  EXPECT_EQ(controller.state(), HelpCenterTicketController::State{});
}

TEST_F(CloudWidgetTest, PolicyPagesOpenOnlyWebLinksInTheBrowser) {
  put(FirebasePaths::publicAppConfig(),
      {{"policyConfig",
        Map{{"termsUrl", " 'example.com/terms' "}, {"privacyPolicyUrl", "javascript:alert(1)"}}}});
  ConfigRepository configRepository(*app);
  AppConfigProvider config(configRepository);
  AccountContext context;
  // Only the config is filled in, as the pages take their addresses from it.
  context.config = &config;
  std::vector<QUrl> opened;
  const auto open = [&opened](const QUrl &url) {
    opened.push_back(url);
    return true;
  };
  auto *terms = show(new PolicyWebViewPage(PolicyType::terms, context, open));
  // The button exists only once the config has arrived with a usable address, so waiting for it
  // also waits for the load.
  ASSERT_TRUE(waitUntil([&] { return terms->findChild<PrimaryButton *>("openInBrowserButton"); }));
  EXPECT_TRUE(labelTexts(*terms).contains("Terms & Services"));
  QTest::mouseClick(terms->findChild<PrimaryButton *>("openInBrowserButton"), Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.com/terms")});

  auto *privacy = show(new PolicyWebViewPage(PolicyType::privacy, context, open));
  ASSERT_TRUE(waitUntil([&] { return labelTexts(*privacy).contains(kInvalidPolicyUrl); }));
  // Looked up under the privacy page and not the window, because the terms page is still there
  // with its own button.
  EXPECT_EQ(privacy->findChild<PrimaryButton *>("openInBrowserButton"), nullptr);
}

// The help sheet and the forced update, built in each theme and switched live each way.
using CloudWidgetLook = CloudWidgetTest;

TEST_F(CloudWidgetLook, TheHelpSheetAndTheForcedUpdateReadInBothThemes) {
  ConfigRepository configRepository(*app);
  AppConfigProvider config(configRepository);
  HelpCenterRepository tickets(*app);
  AppUserNotifier appUser;
  // Its mail opener does nothing but report success. The controller is declared outside the table
  // because the sheets built below all refer to it.
  HelpCenterTicketController controller(tickets, config, appUser,
                                        [](const QUrl &) { return true; });
  const std::pair<const char *, ScreenBuilder> screens[] = {
      {"help_center_sheet",
       [&controller](QWidget &window) {
         Methods::openAdaptiveModal(
             &window, new HelpCenterSheet(controller, "Help Center", "Send questions you have."));
       }},
      {"force_update_screen",
       [](QWidget &window) {
         // A valid link is passed so that the update button is shown enabled. Without one it would
         // be disabled and its normal colours would go unchecked.
         window.layout()->addWidget(new ForceUpdateScreen(
             "https://example.com/download", std::nullopt, [](const QUrl &) { return true; }));
       }},
  };
  for (const auto &[name, build] : screens)
    walkScreen(name, build);
}

} // namespace
} // namespace tavrin::test
