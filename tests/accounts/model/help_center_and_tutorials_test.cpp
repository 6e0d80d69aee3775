/*
 * Checks how a support question becomes a stored ticket and how the tutorial list is read page by
 * page, both through an app connected to the fixture's server. A question goes from the controller
 * through the repository to a document that the tests read back by the ticket's id, and mail links
 * go to a callback that records them. The tutorial tests put documents straight into the server's
 * store and then load them through the notifier. Tickets need a signed-in user, so each test that
 * expects one stored signs in first.
 */
#include "accounts_fixture.h"

#include "accounts/model/help_center.h"
#include "accounts/model/tutorials.h"
#include "app/model/app_config.h"
#include "cloud_server/document_store.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

namespace tavrin::test {
namespace {

TEST(SupportMailto, EncodesEveryPart) {
  // The question is trimmed before it is encoded, inner spaces become %20 rather than a plus sign,
  // and the @ of the address is encoded too.
  EXPECT_EQ(supportMailtoUrl("help@tavrin.app", "  How do I scale?  "),
            "mailto:help%40tavrin.app?subject=Tavrin%20Help%20Center&body=How%20do%20I%20scale%3F");
}

class HelpCenterTest : public AccountsTest {
protected:
  HelpCenterTest()
      : app(device("a")), configRepository(*app), config(configRepository), tickets(*app),
        controller(tickets, config, appUser, [this](const QUrl &url) {
          // The URL is recorded before the result is returned, so a failed opening leaves its URL
          // here as well.
          opened.push_back(url);
          return openSucceeds;
        }) {}

  Map ticketDocument(const QString &id) {
    return serverDocument(FirebasePaths::helpCenterTicketsC() + "/" + id);
  }

  // Each member stands after those it is built from: the repositories take the app, the provider
  // takes its repository, and the controller takes tickets, config and appUser. Destruction runs
  // the other way, so the controller goes first.
  std::unique_ptr<CloudApp> app;
  ConfigRepository configRepository;
  AppConfigProvider config;
  HelpCenterRepository tickets;
  AppUserNotifier appUser;
  std::vector<QUrl> opened;
  bool openSucceeds = true;
  HelpCenterTicketController controller;
};

TEST_F(HelpCenterTest, ASubmissionWritesOneTicketOfSevenKeys) {
  const QString uid = signIn(*app);
  // The ticket's user fields come from this record, not from the sign-in; the next test leaves it
  // out and gets nulls.
  appUser.set(AppUser{uid, "Ann", "ann@example.com"});
  runTask(controller.submitQuestion("  How do I scale?  "));
  ASSERT_EQ(controller.state().kind, HelpCenterTicketController::State::Kind::data);
  const HelpCenterSubmissionResult result = *controller.state().result;
  EXPECT_EQ(result.supportEmail, SupportConfig{}.helpCenterEmail);
  const Map stored = ticketDocument(result.ticket.id);
  std::vector<std::string> keys;
  for (const auto &[key, value] : stored.items())
    keys.push_back(key);
  // Comparing vectors checks the order of the keys as well as their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "question", "status", "userId", "userEmail",
                                            "userName", "createdAt"}));
  EXPECT_EQ(readText(stored, "question"), "How do I scale?");
  EXPECT_EQ(readText(stored, "userId"), uid);
  EXPECT_TRUE(isTimestamp(stored["createdAt"]));

  EXPECT_TRUE(controller.launchSupportEmail(result.supportEmail, result.ticket.question));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].scheme(), "mailto");
  // The callback would still succeed here, so this false comes from the controller refusing an
  // empty address. The next call fails through the callback instead.
  EXPECT_FALSE(controller.launchSupportEmail("", "q"));
  openSucceeds = false;
  EXPECT_FALSE(controller.launchSupportEmail(result.supportEmail, "q"));
  controller.reset();
  EXPECT_EQ(controller.state(), HelpCenterTicketController::State{});
}

TEST_F(HelpCenterTest, WithoutARecordTheTicketNamesNobodyAndBlankQuestionsChangeNothing) {
  signIn(*app);
  runTask(controller.submitQuestion("   "));
  EXPECT_EQ(controller.state(), HelpCenterTicketController::State{});
  runTask(controller.submitQuestion("Where are my files?"));
  ASSERT_TRUE(controller.state().result);
  const Map stored = ticketDocument(controller.state().result->ticket.id);
  for (const char *key : {"userId", "userEmail", "userName"})
    EXPECT_TRUE(stored[key].is_null()) << key;
}

TEST_F(HelpCenterTest, AFailedWriteEndsInError) {
  // Signed out: the server refuses the ticket.
  runTask(controller.submitQuestion("Anyone there?"));
  // The failure is reported in the state. If submitQuestion threw, runTask would rethrow and the
  // test would end before this check.
  EXPECT_EQ(controller.state().kind, HelpCenterTicketController::State::Kind::error);
}

class TutorialsTest : public AccountsTest {
protected:
  TutorialsTest() : app(device("a")), notifier(*app) { signIn(*app); }
  // A higher index means a later date: seed(5) stores t100 to t104, dated 1 to 5 January, so
  // "Tutorial 4" is the newest.
  void seed(int count) {
    server().documents().transact([count](DocumentTransaction &txn) {
      for (int i = 0; i < count; ++i) {
        const std::string id = "t" + std::to_string(100 + i);
        const Map data = {{"id", id},
                          {"title", "Tutorial " + std::to_string(i)},
                          {"url", "https://v/"},
                          {"date", timestampValue(DateTime::utc(2024, 1, 1 + i))}};
        txn.put(DocumentPath::document(FirebasePaths::appTutorialC().toStdString() + "/" + id),
                data);
      }
    });
  }
  std::vector<QString> titles() const {
    std::vector<QString> out;
    for (const Tutorial &t : notifier.state().tutorials)
      out.push_back(t.title);
    return out;
  }
  std::unique_ptr<CloudApp> app;
  TutorialNotifier notifier;
};

TEST_F(TutorialsTest, FiveDocumentsComeNewestFirstInOnePage) {
  seed(5);
  runTask(notifier.loadTutorials());
  EXPECT_EQ(titles(), (std::vector<QString>{"Tutorial 4", "Tutorial 3", "Tutorial 2",
                                            "Tutorial 1", "Tutorial 0"}));
  EXPECT_FALSE(notifier.hasMore());
  // With hasMore already false, another load must neither append the same page again nor clear the
  // list.
  runTask(notifier.loadTutorials());
  EXPECT_EQ(notifier.state().tutorials.size(), 5u);
}

TEST_F(TutorialsTest, TwelveDocumentsLeaveMorePagesUntilAnEmptyPage) {
  seed(12);
  runTask(notifier.loadTutorials());
  EXPECT_EQ(notifier.state().tutorials.size(), 12u);
  // Twelve documents fill the page, and a full page cannot tell that it is the last. The next load
  // comes back empty, and that is what clears hasMore.
  EXPECT_TRUE(notifier.hasMore());
  runTask(notifier.loadTutorials());
  EXPECT_EQ(notifier.state().tutorials.size(), 12u);
  EXPECT_FALSE(notifier.hasMore());
}

TEST_F(TutorialsTest, OverlappingRequestsReadConsecutivePages) {
  seed(15);
  // Both loads are requested before either is awaited. The second must continue after the first
  // one's page, not read it again.
  auto first = notifier.loadTutorials();
  auto second = notifier.loadTutorials();
  runTask(std::move(first));
  runTask(std::move(second));
  const auto read = titles();
  ASSERT_EQ(read.size(), 15u);
  // A set drops duplicates, so fifteen distinct titles among fifteen entries prove that no page
  // was read twice.
  EXPECT_EQ(std::set<QString>(read.begin(), read.end()).size(), 15u);
}

TEST(TutorialMap, TakesDefaultsForMissingFields) {
  const DateTime before = DateTime::now();
  const Tutorial t = Tutorial::fromMap({{"id", "x"}});
  EXPECT_EQ(t.title, "");
  EXPECT_EQ(t.thumbnail, std::nullopt);
  // A missing date becomes the current time, which cannot be known exactly, so it is compared with
  // a time taken just before.
  EXPECT_GE(t.date, before);
}

} // namespace
} // namespace tavrin::test
