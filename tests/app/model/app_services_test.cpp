/*
 * Checks small app services one at a time: the parsing of environment names, the saved theme mode,
 * the limits put on analytics events and the passing of events and user ids to several sinks. The
 * theme test works on a settings file in a temporary directory. The attribution test uses counting
 * sinks, one of which fails on purpose.
 */
#include "app/model/app_environment.h"
#include "app/model/attribution_service.h"
#include "test_support.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

TEST(AppServicesTest, EnvironmentNames) {
  struct Case {
    const char *name;
    AppEnvironment expected;
  };
  // Case is ignored, and a name that is not recognised, the empty one included, falls back to
  // prod.
  const Case cases[] = {{"dev", AppEnvironment::dev},        {"Development", AppEnvironment::dev},
                        {"DEV", AppEnvironment::dev},        {"staging", AppEnvironment::prod},
                        {"", AppEnvironment::prod},          {"prod", AppEnvironment::prod}};
  for (const Case &c : cases)
    EXPECT_EQ(AppEnvironmentConfig::parse(c.name), c.expected) << c.name;
  EXPECT_FALSE(PackageInfo::current().version.isEmpty());
}

TEST(AppServicesTest, ThemeModeValues) {
  QTemporaryDir dir;
  struct Case {
    std::optional<QString> saved;
    ThemeMode expected;
  };
  // Unlike the environment names, the saved value must match exactly: "Dark" and "system" both
  // give light.
  const Case cases[] = {{std::nullopt, ThemeMode::light},
                        {"light", ThemeMode::light},
                        {"dark", ThemeMode::dark},
                        {"system", ThemeMode::light},
                        {"Dark", ThemeMode::light}};
  for (const Case &c : cases) {
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // The cases share one file, so without clearing it the case with nothing saved would read the
    // value of the case before.
    settings.clear();
    if (c.saved)
      settings.setValue("theme_mode", *c.saved);
    EXPECT_EQ(ThemeModeNotifier(settings).state(), c.expected) << c.saved.value_or("<none>").toStdString();
  }
  QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
  ThemeModeNotifier theme(settings);
  // A change updates the state and the stored value together, so both are read back.
  theme.setDark();
  EXPECT_EQ(theme.state(), ThemeMode::dark);
  EXPECT_EQ(settings.value("theme_mode").toString(), "dark");
  theme.setLight();
  EXPECT_EQ(settings.value("theme_mode").toString(), "light");
}

TEST(AppServicesTest, EventSanitisers) {
  EXPECT_EQ(sanitizeEventName(QString(45, 'n')), QString(40, 'n'));
  EXPECT_EQ(sanitizeEventName("sign_up"), "sign_up");
  Map params = Map::object();
  // Thirty entries go in and 25 come out. They are the first ones inserted, k0 to k24, so the
  // order of insertion matters: sorted by name, k10 would come before k2.
  for (int i = 0; i < 30; ++i)
    params["k" + std::to_string(i)] = i;
  // Overwriting k0 keeps its place at the front; its 120 characters are cut to 100.
  params["k0"] = std::string(120, 'v');
  const Map cut = sanitizeEventParams(params);
  EXPECT_EQ(cut.size(), 25u);
  EXPECT_EQ(cut.begin().key(), "k0");
  EXPECT_EQ(cut["k0"].get<std::string>().size(), 100u);
  EXPECT_EQ(cut["k24"], 24);
  EXPECT_FALSE(cut.contains("k25"));
  // Parameter names are cut to 40 characters just like event names.
  const Map longKey = sanitizeEventParams(Map{{std::string(45, 'x'), true}});
  EXPECT_EQ(longKey.begin().key(), std::string(40, 'x'));

  const AttributionEvent signUp = AttributionEvents::signUpCompleted("email", "linux");
  EXPECT_EQ(signUp.name, "sign_up");
  EXPECT_EQ(signUp.params, (Map{{"method", "email"}, {"platform", "linux"}}));
  EXPECT_EQ(signUp.toString(),
            "AttributionEvent(sign_up, meta: fb_mobile_complete_registration, "
            "{\"method\":\"email\",\"platform\":\"linux\"})");
}

struct CountingSink : AttributionSink {
  int userIds = 0;
  int sends = 0;
  bool fail = false;
  QString name() const override { return "CountingSink"; }
  // The count rises before the throw, so a failed send is still counted. As this is a coroutine,
  // the exception is kept in the task and reaches the caller when the task is awaited.
  QCoro::Task<void> send(AttributionEvent) override {
    ++sends;
    if (fail)
      throw std::runtime_error("down");
    co_return;
  }
  QCoro::Task<void> setUserId(std::optional<QString>) override {
    ++userIds;
    co_return;
  }
};

TEST(AppServicesTest, AttributionCallsEachSinkAndSkipsARepeatedUserId) {
  auto failing = std::make_unique<CountingSink>();
  auto working = std::make_unique<CountingSink>();
  failing->fail = true;
  // Moving the pointers hands over ownership but leaves the sinks where they are, so these
  // references hold for as long as the service lives.
  CountingSink &first = *failing, &second = *working;
  std::vector<std::unique_ptr<AttributionSink>> sinks;
  // The failing sink goes first, so a service that stopped at the first error would leave the
  // second without its event.
  sinks.push_back(std::move(failing));
  sinks.push_back(std::move(working));
  AttributionService service(std::move(sinks));
  runTask(service.initialize(false));
  EXPECT_TRUE(service.collectionEnabled());
  runTask(service.setUserId(QString("u1")));
  runTask(service.setUserId(QString("u1")));
  runTask(service.setUserId(std::nullopt));
  // Three calls but two changes: the repeated "u1" is dropped, while clearing the id is passed on.
  EXPECT_EQ(first.userIds, 2);
  EXPECT_EQ(second.userIds, 2);
  runTask(service.log(AttributionEvents::signUpCompleted("email", "linux")));
  EXPECT_EQ(first.sends, 1);
  EXPECT_EQ(second.sends, 1);
  EXPECT_FALSE(runTask(PermissionService::trackingAuthorized()));
}

} // namespace
} // namespace tavrin
