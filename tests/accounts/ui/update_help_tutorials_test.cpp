#include "account_ui_fixture.h"
#include "cloud_fixture.h"

#include "accounts/model/app_config.h"
#include "accounts/model/help_center.h"
#include "accounts/model/tutorials.h"
#include "accounts/ui/account_screens.h"
#include "accounts/ui/force_update_screen.h"
#include "accounts/ui/help_center_sheet.h"
#include "accounts/ui/tutorials_view.h"
#include "app/model/web_link.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "cloud_server/document_store.h"
#include "sync/firebase_paths.h"
#include "widget_grab.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace tavrin::test {
namespace {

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
    if (url && expected)
      EXPECT_EQ(url->toString(), expected) << text;
  }
}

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
  EXPECT_FALSE(withoutLink->updateButton()->isEnabled());
  EXPECT_FALSE(screen("   ")->updateButton()->isEnabled());

  const std::pair<const char *, bool> links[] = {{"https://store.example.com/tavrin", true},
                                                 {"http://store.example.com/tavrin", true},
                                                 {"file:///Applications/Tavrin.app", false},
                                                 {"javascript:alert(1)", false},
                                                 {"not a link at all", false}};
  for (const auto &[link, opens] : links) {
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
  CloudWidgetTest() : app(device("a")) {
    AppTheme::light().apply();
    signIn(*app);
    window.resize(1280, 820);
    new QVBoxLayout(&window);
    host = new SnackbarHost(&window);
  }
  void put(const QString &path, const Map &data) {
    server().documents().transact([&](DocumentTransaction &txn) {
      txn.put(DocumentPath::document(path.toStdString()), data);
    });
  }
  template <typename W> W *show(W *widget) {
    window.layout()->addWidget(widget);
    window.show();
    QApplication::processEvents();
    return widget;
  }
  std::unique_ptr<CloudApp> app;
  QWidget window;
  SnackbarHost *host;
};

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

TEST_F(CloudWidgetTest, TheTutorialsGridUsesPlaceholdersWithoutThumbnails) {
  for (int i = 0; i < 2; ++i)
    put(FirebasePaths::appTutorialC() + "/g" + QString::number(i),
        {{"id", "g" + std::to_string(i)},
         {"title", "Grid"},
         {"thumbnail", ""},
         {"url", "https://videos.example.com/g"},
         {"date", timestampValue(DateTime::utc(2025, 1, 1))}});
  TutorialNotifier notifier(*app);
  auto *view = show(new TutorialsView(notifier, TutorialsViewLayout::grid, {}, {}, nullptr));
  ASSERT_TRUE(
      waitUntil([&] { return notifier.state().kind == TutorialNotifier::State::Kind::data; }));
  QApplication::processEvents();
  const QList<TutorialCard *> cards = view->findChildren<TutorialCard *>();
  ASSERT_EQ(cards.size(), 2);
  for (const TutorialCard *card : cards)
    EXPECT_TRUE(card->showsPlaceholder());
  EXPECT_NE(cards[0]->y(), -1);
  EXPECT_EQ(cards[0]->y(), cards[1]->y()); // two columns side by side
  grabToPng(window, "tutorials_grid");
}

TEST_F(CloudWidgetTest, TheHelpSheetRejectsABlankQuestionAndSendsATicket) {
  ConfigRepository configRepository(*app);
  AppConfigProvider config(configRepository);
  HelpCenterRepository tickets(*app);
  AppUserNotifier appUser;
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

  sheet->questionField()->setPlainText("    ");
  sheet->submit();
  EXPECT_EQ(sheet->errorText(), "Please enter your question");
  EXPECT_EQ(controller.state().kind, HelpCenterTicketController::State::Kind::data);

  sheet->questionField()->setPlainText("  How do I set a scale?  ");
  sheet->submit();
  EXPECT_TRUE(sheet->errorText().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return window.findChild<HelpCenterEmailPrompt *>() != nullptr; }));
  auto *prompt = window.findChild<HelpCenterEmailPrompt *>();
  EXPECT_TRUE(labelTexts(*prompt).contains("Ticket registered"));
  grabToPng(window, "help_center_email_prompt");
  QTest::mouseClick(prompt->findChild<PrimaryButton *>("keepTicketButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<HelpCenterSheet *>() == nullptr;
  }));
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->text, kTicketSent);
  EXPECT_TRUE(mails.empty());
  EXPECT_EQ(controller.state(), HelpCenterTicketController::State{});
}

TEST_F(CloudWidgetTest, PolicyPagesOpenOnlyWebLinksInTheBrowser) {
  put(FirebasePaths::publicAppConfig(),
      {{"policyConfig",
        Map{{"termsUrl", " 'example.com/terms' "}, {"privacyPolicyUrl", "javascript:alert(1)"}}}});
  ConfigRepository configRepository(*app);
  AppConfigProvider config(configRepository);
  AccountContext context;
  context.config = &config;
  std::vector<QUrl> opened;
  const auto open = [&opened](const QUrl &url) {
    opened.push_back(url);
    return true;
  };
  auto *terms = show(new PolicyWebViewPage(PolicyType::terms, context, open));
  ASSERT_TRUE(waitUntil([&] { return terms->findChild<PrimaryButton *>("openInBrowserButton"); }));
  EXPECT_TRUE(labelTexts(*terms).contains("Terms & Services"));
  QTest::mouseClick(terms->findChild<PrimaryButton *>("openInBrowserButton"), Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.com/terms")});

  auto *privacy = show(new PolicyWebViewPage(PolicyType::privacy, context, open));
  ASSERT_TRUE(waitUntil([&] { return labelTexts(*privacy).contains(kInvalidPolicyUrl); }));
  EXPECT_EQ(privacy->findChild<PrimaryButton *>("openInBrowserButton"), nullptr);
}

} // namespace
} // namespace tavrin::test
