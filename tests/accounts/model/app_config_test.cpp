/*
 * Tests the path from a configuration document to the update decision: version parsing and
 * ordering, the gate that compares versions, the reading of the configuration map, and the
 * repository and provider that fetch and hold it. The first tests are pure tables of input and
 * expected output. The later ones fetch from the in-process server on a virtual clock and cover
 * its faults and time-outs.
 */
#include "accounts_fixture.h"

#include "app/model/app_config.h"
#include "cloud_server/document_store.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

namespace tavrin::test {
namespace {

// The list is strictly ascending and each neighbouring pair is compared. It includes the pairs a
// plain text comparison gets wrong: beta.2 before beta.11, and 1.2.0 before 1.10.0.
TEST(SemVerOrder, FollowsPrecedence) {
  const char *ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.1",        "1.2.0",         "1.10.0",           "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i)
    EXPECT_LT(*SemVer::parse(ascending[i]), *SemVer::parse(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
  // Build metadata does not count in the ordering, so 1.2.3+99 equals 1.2.3.
  EXPECT_EQ(*SemVer::parse("1.2.3+99"), *SemVer::parse("1.2.3"));
}

// Surrounding blanks and the build number are dropped and a pre-release tag is kept, but a missing
// part ("1.2"), a leading "v" or a leading zero ("01.2.3") makes the whole version 0.0.0.
TEST(SemVerOrder, SafeParseTakesZeroForAnythingElse) {
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {{" 1.2.0+45 ", "1.2.0"}, {"", "0.0.0"},     {"1.2", "0.0.0"},
               {"v1.2.3", "0.0.0"},     {"01.2.3", "0.0.0"}, {"1.2.3-rc.1", "1.2.3-rc.1"}};
  for (const Case &c : cases)
    EXPECT_EQ(safeVersionParse(c.text).toString(), c.expected) << c.text;
}

// The defaults put the minimum at 1.3.0 and the latest at 1.4.0, so a version such as 1.3.5 falls
// between them and shows which of the two bounds a case uses.
Map desktop(bool force, const char *min = "1.3.0", const char *latest = "1.4.0",
            const char *appcast = "https://updates.example/appcast.xml") {
  return {{"desktopUpdateConfig",
           {{"enabled", true},
            {"isForceUpdate", force},
            {"macosMinVersion", min},
            {"macosLatestVersion", latest},
            {"macosAppcastUrl", appcast},
            {"updateMessage", "Please update."}}}};
}

// Without force the bound is the minimum version: 1.2.0 is offered the update and 1.3.5 is not.
// With force it is the latest version: 1.3.5 is still forced and 1.4.0 is let through. A feed
// address of blanks gives no gate, even for a version that would otherwise be forced.
TEST(VersionGate, OffersOrForcesTheUpdateOfTheConfiguredFeed) {
  using K = UpdateGateKind;
  struct Case {
    Map config;
    const char *running;
    K kind;
  } cases[] = {
      {desktop(false), "1.2.0", K::desktopOptional},
      {desktop(true), "1.2.0", K::desktopForce},
      {desktop(true), "1.3.5", K::desktopForce},
      {desktop(true), "1.4.0", K::none},
      {desktop(false), "1.3.5", K::none},
      {desktop(false), "1.2.0+45", K::desktopOptional},
      {desktop(false), "", K::desktopOptional},
      {desktop(false, "not.a.version"), "", K::none},
      {desktop(true, "1.3.0", "1.4.0", "   "), "1.2.0", K::none},
      {Map::object(), "0.0.1", K::none},
  };
  for (const Case &c : cases) {
    const VersionGateResult gate = versionGate(AppConfig::fromMap(c.config), c.running);
    EXPECT_EQ(gate.kind, c.kind) << c.config.dump() << " running " << c.running;
    // The address and message are compared only when there is a gate; a result of kind none makes
    // no promise about them.
    if (gate.kind != K::none) {
      EXPECT_EQ(gate.url, "https://updates.example/appcast.xml");
      EXPECT_EQ(gate.message, "Please update.");
    }
  }
}

TEST(AppConfigMap, NormalisesPolicyLinks) {
  struct Case {
    Map policy;
    const char *privacy;
  } cases[] = {
      {{{"privacyPolicyUrl", "  ' example.com/priv acy '  "}}, "https://example.com/privacy"},
      {{{"privacyUrl", "HTTP://Example.com/p"}}, "HTTP://Example.com/p"},
      {{{"privacy", "\"'`\"'"}}, ""},
      {{{"privacyUrl", 42}, {"privacyPolicy", "https://a.example/p"}}, "https://a.example/p"},
      {{{"privacyPolicyUrl", "   "}, {"privacy_policy_url", "b.example"}}, "https://b.example"},
      {Map::object(), ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AppConfig::fromMap({{"policyConfig", c.policy}}).policyConfig.privacyPolicyUrl,
              c.privacy)
        << c.policy.dump();
  EXPECT_EQ(PolicyConfig::fromMap({{"terms", "t.example"}}).termsServiceUrl, "https://t.example");
}

// The level of the mistake matters: a whole section of the wrong type ("nope") reads as its
// defaults, whereas a wrong type inside a section ("yes" for enabled) throws TypeError.
TEST(AppConfigMap, TakesDefaultsForMissingPartsAndRejectsWrongTypes) {
  const AppConfig config = AppConfig::fromMap({{"desktopUpdateConfig", "nope"},
                                               {"supportConfig", {{"helpCenterEmail", "h@x"}}}});
  EXPECT_EQ(config.desktopUpdateConfig, DesktopUpdateConfig{});
  EXPECT_EQ(config.supportConfig.helpCenterEmail, "h@x");
  EXPECT_THROW(AppConfig::fromMap({{"desktopUpdateConfig", {{"enabled", "yes"}}}}), TypeError);
}

// The repository is built from the app and the timers, so both must be declared before it, and the
// clock before the timers.
class ConfigTest : public AccountsTest {
protected:
  ConfigTest() : app(device("a")), repository(*app, timers) {}
  std::unique_ptr<CloudApp> app;
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  ConfigRepository repository;
};

// Covers three states in turn: no document, a stored document and a refused read. The refusal
// comes after a successful fetch and still gives the defaults, so the repository neither throws
// nor falls back on the value it read before.
TEST_F(ConfigTest, FetchReadsTheDocumentAndFallsBackToDefaults) {
  EXPECT_EQ(runTask(repository.fetchAppConfig()), AppConfig{});
  server().documents().transact([](DocumentTransaction &txn) {
    txn.put(DocumentPath::document(FirebasePaths::publicAppConfig().toStdString()),
            desktop(true));
  });
  EXPECT_TRUE(runTask(repository.fetchAppConfig()).desktopUpdateConfig.isForceUpdate);
  server().injectFault({.pathPrefix = "/v1/documents", .errorCode = "permission-denied"});
  EXPECT_EQ(runTask(repository.fetchAppConfig()), AppConfig{});
}

TEST_F(ConfigTest, TheProviderKeepsTheValueUntilInvalidated) {
  AppConfigProvider provider(repository);
  EXPECT_EQ(runTask(provider.get()), AppConfig{});
  server().documents().transact([](DocumentTransaction &txn) {
    txn.put(DocumentPath::document(FirebasePaths::publicAppConfig().toStdString()),
            desktop(true));
  });
  // The stored document differs from the defaults, so getting the defaults again shows that the
  // provider answered from its held value.
  EXPECT_EQ(runTask(provider.get()), AppConfig{});
  provider.invalidate();
  EXPECT_TRUE(runTask(provider.get()).desktopUpdateConfig.enabled);
}

// The server's answer is held back for 30 seconds so that the fetch is still waiting when the
// provider is destroyed. The reader must nevertheless finish.
TEST_F(ConfigTest, AFetchEndingAfterTheProviderIsGoneTouchesNothing) {
  server().injectFault({.pathPrefix = "/v1/documents", .delay = std::chrono::seconds(30)});
  auto provider = std::make_unique<AppConfigProvider>(repository);
  bool answered = false;
  // The lambda captures nothing and takes what it needs as parameters, because a coroutine's
  // captures live in the lambda object and not in its frame.
  auto reader = [](AppConfigProvider &from, bool &done) -> QCoro::Task<void> {
    co_await from.get();
    done = true;
  };
  // A QCoro task starts at once, so the fetch is already under way when the next line destroys the
  // provider.
  auto pending = reader(*provider, answered);
  provider.reset();
  // The time-out resumes the fetch of the provider that no longer exists.
  clock.advance(ConfigRepository::kFetchTimeout);
  EXPECT_TRUE(waitUntil([&] { return answered; }));
}

} // namespace
} // namespace tavrin::test
