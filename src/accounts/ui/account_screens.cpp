/*
 * Builds the account, profile, measurement and policy pages from an AccountContext and registers
 * them, together with the desktop settings and the forced-update screen, by name. The account page
 * switches between an indicator and its full content as the user record comes and goes; the
 * profile and measurement pages are laid out once, in their constructors. Saving the measurement
 * system and loading the policy configuration run as detached coroutines, whose waits are guarded
 * by m_tasks so that a closed page is not touched afterwards.
 */
#include "accounts/ui/account_screens.h"

#include "accounts/model/accounts_log.h"
#include "accounts/model/preferences_local_notifier.h"
#include "accounts/ui/account_setting_desktop.h"
#include "accounts/ui/account_widgets.h"
#include "accounts/ui/force_update_screen.h"
#include "accounts/ui/tutorials_view.h"
#include "app/model/app_config.h"
#include "app/model/app_environment.h"
#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/model/authentication_state.h"
#include "app/model/unhandled_errors.h"
#include "app/model/web_link.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/adaptive_nested_app_bar.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"

#include <QDebug>
#include <QDesktopServices>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin {
namespace {

QLabel *sectionTitle(const QString &title) {
  auto *widget = textLabel(title.toUpper(), 13, 700);
  widget->setObjectName("sectionTitle");
  followTextColor(widget, &AppTheme::secondaryText);
  widget->setContentsMargins(0, 16, 0, 4);
  return widget;
}

// A scrolling page named `name` whose column is returned.
QVBoxLayout *scrollingColumn(QVBoxLayout *outer, int sidePadding, const QString &name) {
  auto *scroll = new QScrollArea;
  scroll->setAccessibleName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content take the width of the viewport; otherwise it would keep its own preferred
  // size.
  scroll->setWidgetResizable(true);
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(sidePadding, 16, sidePadding, 24);
  column->setSpacing(8);
  // The scroll area owns the content from here, and `outer` places the scroll area in the page, so
  // the returned column lives only as long as they do.
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  return column;
}

QString policyTitle(PolicyType type) {
  return type == PolicyType::privacy ? "Privacy Policy" : "Terms & Services";
}

} // namespace

AccountScreen::AccountScreen(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_column(new QVBoxLayout(this)) {
  setObjectName("accountScreen");
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  if (m_context.appUser)
    connect(m_context.appUser, &StateHolderSignals::changed, this, &AccountScreen::rebuild);
  // Called once directly, because a record already held sends no change signal.
  rebuild();
  // After the first frame: a signed-in user whose record is not held yet gets it loaded.
  QTimer::singleShot(0, this, [this] {
    // Checked when the timer fires, as the record may have arrived by then. With `this` as the
    // timer's context, the call is dropped if the screen goes first.
    if (!m_context.user() && m_context.userRecords)
      m_context.userRecords->loadInitialData();
  });
}

void AccountScreen::rebuild() {
  const std::optional<AppUser> user = m_context.user();
  // A record that goes from none to A, to an edited A and back to none gives the indicator, the
  // page, no rebuild, and the indicator again.
  if (m_built && user)
    return; // the tile and the rows follow their own sources
  clearLayout(m_column);
  m_built = false;
  // Both pointers are reset along with the widgets they belong to, so a resize while only the
  // indicator shows ends early in fitToForm().
  m_content = nullptr;
  m_bar = nullptr;
  if (!user) {
    m_column->addWidget(new AdaptiveIndicator(32), 1);
    return;
  }
  m_built = true;
  auto *bar = textLabel("Account", 20, 700, "appBarTitle");
  bar->setContentsMargins(24, 0, 24, 0);
  m_bar = bar;
  m_column->addWidget(bar);
  QVBoxLayout *column = scrollingColumn(m_column, 64, "Account");
  m_content = column;
  // The 64 passed above is the padding of the wider forms; this sets the one that fits the window,
  // and has to wait until m_bar and m_content are both set.
  fitToForm();
  column->addWidget(assetPicture("assets/svgs/profile/background_profile.svg", QSize(72, 72)));
  column->addWidget(new AccountTile(m_context));
  if (QWidget *nudge = m_context.missingPhoneNudgeCard()) {
    column->addSpacing(8);
    column->addWidget(nudge);
    column->addSpacing(8);
  }
  column->addWidget(sectionTitle("Tutorial"));
  // Copied out, so the callbacks below hold the function itself and not this screen.
  const auto openVideo = m_context.openVideo;
  if (m_context.tutorials) {
    column->addWidget(new TutorialsView(
        *m_context.tutorials, TutorialsViewLayout::list,
        [openVideo] {
          // A failed load still offers the fallback row under the message; without a tutorial
          // source that row stands alone.
          auto *failed = new QWidget;
          auto *rows = new QVBoxLayout(failed);
          rows->setContentsMargins(0, 0, 0, 0);
          rows->addWidget(
              textLabel("Unable to load tutorials right now.", 14, 400, "tutorialsError"));
          rows->addWidget(TutorialsView::fallbackRow(openVideo));
          return failed;
        },
        openVideo));
  } else {
    column->addWidget(TutorialsView::fallbackRow(openVideo));
  }
  column->addWidget(sectionTitle("Preferences"));
  column->addWidget(new PreferenceRows(m_context));
  column->addWidget(sectionTitle("Legal"));
  column->addWidget(new LogalPrivacySection(m_context));
  column->addSpacing(8);
  column->addWidget(new LogoutButton(m_context));
  auto *version = textLabel("Tavrin " + PackageInfo::current().version, 12, 400, "versionLine");
  version->setAlignment(Qt::AlignCenter);
  column->addWidget(version);
  column->addStretch(1);
}

// A phone gets 20 scaled to the screen and rounded to the nearest pixel, so 23.6 gives 24, where a
// bare cast would give 23. Other forms get 64, unscaled.
int AccountScreen::sidePadding() const {
  const LayoutSpec layout = layoutAround(this);
  constexpr double kPhonePadding = 20;
  constexpr int kPadding = 64;
  return layout.formFactor == DeviceFormFactor::phone
             ? int(std::lround(ScreenScale(layout).toLogicalRadius(kPhonePadding)))
             : kPadding;
}

int AccountScreen::appBarHeight() const {
  return layoutAround(this).formFactor == DeviceFormFactor::phone ? 56 : 64;
}

void AccountScreen::resizeEvent(QResizeEvent *event) {
  // The form factor may differ after a resize, so the padding and the bar height are worked out
  // again.
  QWidget::resizeEvent(event);
  fitToForm();
}

void AccountScreen::fitToForm() {
  if (!m_content || !m_bar)
    return;
  const int side = sidePadding();
  const QMargins margins = m_content->contentsMargins();
  // Comparing the left margin is enough, as both sides are always set to the same value. Top and
  // bottom stay as scrollingColumn() set them.
  if (margins.left() != side)
    m_content->setContentsMargins(side, margins.top(), side, margins.bottom());
  m_bar->setFixedHeight(appBarHeight());
}

ProfileScreen::ProfileScreen(const AccountContext &context, const QString &location,
                             QWidget *parent)
    : QWidget(parent) {
  setObjectName("profileScreen");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The bar takes the router by reference, so a page without a router goes without the bar.
  if (context.router)
    column->addWidget(new AdaptiveNestedAppBar(*context.router, location));
  auto *form = new QVBoxLayout;
  form->setContentsMargins(24, 16, 24, 0);
  form->setSpacing(16);
  form->addWidget(new InfoField(context));
  if (QWidget *nudge = context.missingPhoneNudgeCard()) {
    form->addSpacing(8);
    form->addWidget(nudge);
  }
  // Takes up the spare height, which keeps the delete button at the bottom.
  form->addStretch(1);
  form->addWidget(new DeleteAccountButton(context));
  form->addSpacing(24);
  column->addLayout(form, 1);
}

// The choice stays in m_selection until the button saves it, so leaving the page drops it. Without
// preferences it starts as imperial, and the button then does nothing.
MeasurementSystemScreen::MeasurementSystemScreen(const AccountContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_selection(context.preferences ? context.preferences->state().measurementSystem
                                      : MeasurementSystem::imperial),
      m_imperial(new MeasurementOptionTile("Imperial System", "Inch, Foot, Yard…", false,
                                           [this] { select(MeasurementSystem::imperial); })),
      m_metric(new MeasurementOptionTile("Metric System", "Millimeter, Centimeter, Meter…", false,
                                         [this] { select(MeasurementSystem::metric); })),
      m_use(new PrimaryButton("Use selection")) {
  setObjectName("measurementSystemScreen");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addWidget(textLabel("Measurement System", 20, 700, "screenTitle"));
  m_imperial->setObjectName("imperialOption");
  m_metric->setObjectName("metricOption");
  column->addWidget(m_imperial);
  column->addWidget(m_metric);
  column->addStretch(1);
  m_use->setObjectName("useSelectionButton");
  connect(m_use, &QPushButton::clicked, this,
          [this] { runDetached(useSelection(), "Saving the measurement system"); });
  column->addWidget(m_use);
  // Both tiles are made unselected; this marks the one that matches the starting choice.
  select(m_selection);
}

// Sets both tiles on every call, so one is marked and the other is not.
void MeasurementSystemScreen::select(MeasurementSystem system) {
  m_selection = system;
  m_imperial->setSelected(system == MeasurementSystem::imperial);
  m_metric->setSelected(system == MeasurementSystem::metric);
}

QCoro::Task<void> MeasurementSystemScreen::useSelection() {
  // The button's loading mark doubles as the lock against a second save. The preferences pointer
  // turns null when the user's notifier goes away, which can happen while this page is open.
  if (m_use->isLoading() || !m_context.preferences)
    co_return;
  AppRouter *router = m_context.router;
  m_use->setLoading(true);
  try {
    co_await m_tasks.guard(m_context.preferences->setMeasurementSystem(m_selection));
  } catch (const OwnerGone &) {
    // The page is gone and the button with it, so nothing here may touch m_use.
    throw;
  } catch (...) {
    // Reset before the error is passed on; a button left loading would make every later click
    // return at the top. The page stays open for another try.
    m_use->setLoading(false);
    throw;
  }
  m_use->setLoading(false);
  // Reached only after a save that succeeded. A page with nothing beneath it to return to goes to
  // the profile instead.
  if (router)
    router->canPop() ? router->pop() : router->go("/profile");
}

PolicyWebViewPage::PolicyWebViewPage(PolicyType type, const AccountContext &context,
                                     std::function<bool(const QUrl &)> openUrl, QWidget *parent)
    : QWidget(parent), m_type(type), m_context(context), m_openUrl(std::move(openUrl)),
      m_body(new QVBoxLayout) {
  setObjectName("policyWebViewPage");
  setAutoFillBackground(true);
  // An opener passed in takes precedence; the desktop's own is used only when none was given.
  if (!m_openUrl)
    m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 24);
  auto *header = new QHBoxLayout;
  auto *back = new QPushButton("Back");
  back->setObjectName("backButton");
  back->setProperty("variant", "text");
  AppRouter *router = m_context.router;
  connect(back, &QPushButton::clicked, this, [router] {
    if (router)
      router->canPop() ? router->pop() : router->go("/");
  });
  header->addWidget(back);
  header->addWidget(textLabel(policyTitle(type), 20, 700, "pageTitle"), 1);
  column->addLayout(header);
  column->addLayout(m_body, 1);
  // Comes last because load() starts running inside this call and fills m_body before its first
  // wait.
  runDetached(load(), "Loading the policy page");
}

void PolicyWebViewPage::showBody(QWidget *body) {
  // Clearing first keeps a single body on the page as load() moves from the indicator to its
  // result.
  clearLayout(m_body);
  m_body->addWidget(body, 1, Qt::AlignCenter);
}

// Shows the indicator, then one of three bodies: an error with a retry button, a message for a
// link that cannot be used, or a button that opens the page in the browser.
QCoro::Task<void> PolicyWebViewPage::load() {
  showBody(new AdaptiveIndicator(32));
  AppConfigProvider *provider = m_context.config;
  // Stays empty only when the read failed. A missing provider gets a default configuration
  // instead, so it does not lead to the retry body.
  std::optional<AppConfig> config;
  try {
    if (provider)
      config = co_await m_tasks.guard(provider->get());
    else
      config = AppConfig{};
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCWarning(lcAccounts).noquote()
        << "[PolicyWebViewPage] configuration failed: " + QString::fromUtf8(error.what());
  }
  if (!config) {
    auto *failed = new QWidget;
    auto *rows = new QVBoxLayout(failed);
    rows->addWidget(textLabel("Unable to load this page right now.", 14, 400, "policyError"));
    auto *retry = new PrimaryButton("Retry");
    retry->setObjectName("retryButton");
    connect(retry, &QPushButton::clicked, this, [this, provider] {
      // Invalidated before loading again, so that the retry does not settle for what the provider
      // already holds.
      if (provider)
        provider->invalidate();
      runDetached(load(), "Loading the policy page");
    });
    rows->addWidget(retry);
    showBody(failed);
    co_return;
  }
  const QString link = m_type == PolicyType::privacy ? config->policyConfig.privacyPolicyUrl
                                                     : config->policyConfig.termsServiceUrl;
  qCDebug(lcAccounts).noquote() << "[PolicyWebViewPage] type=" +
                                       QString(m_type == PolicyType::privacy ? "privacy"
                                                                             : "terms") +
                                       " url=\"" + link + "\"";
  // The link is configuration text, so it reaches the opener only if webLinkUrl() makes a URL of
  // it. Otherwise the message stands alone, with neither an open nor a retry button.
  const std::optional<QUrl> url = webLinkUrl(link);
  if (!url) {
    auto *message = textLabel(kInvalidPolicyUrl, 14, 500, "policyMessage");
    message->setAlignment(Qt::AlignCenter);
    showBody(message);
    co_return;
  }
  auto *browser = new QWidget;
  auto *rows = new QVBoxLayout(browser);
  rows->setSpacing(16);
  auto *message =
      textLabel("This page opens in your browser on this platform.", 14, 500, "policyMessage");
  message->setAlignment(Qt::AlignCenter);
  rows->addWidget(message);
  auto *open = new PrimaryButton("Open in browser");
  open->setObjectName("openInBrowserButton");
  // The opener and the URL are copied for the click handler, because this coroutine and its locals
  // have ended by the time of a click.
  const auto openUrl = m_openUrl;
  const QUrl target = *url;
  connect(open, &QPushButton::clicked, this, [openUrl, target] { openUrl(target); });
  rows->addWidget(open);
  showBody(browser);
}

// Each factory that needs an AccountContext builds it when its screen is opened, so it reflects
// the container of that route and not the one at registration.
void registerAccountSettingsScreens(ScreenRegistry &screens) {
  screens.add("AccountSettingDesktop", [](const RouteContext &route) {
    // The pointer form of any_cast gives null instead of throwing when `extra` is empty or holds
    // another type. An int of 2 is passed on as tab 2; a string or nothing at all gives tab 0.
    const int *tab = std::any_cast<int>(&route.extra);
    return new AccountSettingDesktop(AccountContext::from(route), tab ? *tab : 0);
  });
  screens.add("AccountScreen", [](const RouteContext &route) {
    return new AccountScreen(AccountContext::from(route));
  });
  screens.add("ProfileScreen", [](const RouteContext &route) {
    return new ProfileScreen(AccountContext::from(route), route.location);
  });
  screens.add("MeasurementSystemScreen", [](const RouteContext &route) {
    return new MeasurementSystemScreen(AccountContext::from(route));
  });
  // This entry and the next share one class; the PolicyType picks the title and which configured
  // link is used.
  screens.add("PrivacyPolicyPage", [](const RouteContext &route) {
    return new PolicyWebViewPage(PolicyType::privacy, AccountContext::from(route));
  });
  screens.add("TermsOfServicePage", [](const RouteContext &route) {
    return new PolicyWebViewPage(PolicyType::terms, AccountContext::from(route));
  });
  screens.add("ForceUpdateScreen", [](const RouteContext &) { return new ForceUpdateScreen; });
}

} // namespace tavrin
