// The routed account screens: the account overview, the personal details with deletion, the
// measurement-system choice and the policy pages; and their registration with the router.
#pragma once

#include "accounts/ui/account_context.h"
#include "domain/measurement_enums.h"
#include "support/task_scope.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tavrin {

class MeasurementOptionTile;
class PrimaryButton;
class ScreenRegistry;

// The account overview: the user, tutorials, preferences, legal links, sign-out and version.
// Desktops take the tablet's measures.
class AccountScreen : public QWidget {
  Q_OBJECT
public:
  explicit AccountScreen(const AccountContext &context, QWidget *parent = nullptr);

  // Side padding of the column: 20 (scaled) on phones, 64 otherwise; the app bar is 64 high on
  // tablets and desktops, 56 on phones.
  int sidePadding() const;
  int appBarHeight() const;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuild();
  void fitToForm();

  AccountContext m_context;
  QVBoxLayout *m_column;
  QVBoxLayout *m_content = nullptr; // the scrolling column, once built
  QWidget *m_bar = nullptr;
  bool m_built = false;
};

// Personal details: the name, e-mail and phone, and "Delete Account" at the bottom.
class ProfileScreen : public QWidget {
  Q_OBJECT
public:
  ProfileScreen(const AccountContext &context, const QString &location, QWidget *parent = nullptr);
};

class MeasurementSystemScreen : public QWidget {
  Q_OBJECT
public:
  explicit MeasurementSystemScreen(const AccountContext &context, QWidget *parent = nullptr);
  MeasurementSystem selection() const { return m_selection; }
  void select(MeasurementSystem system);
  // Saves the selection, then leaves the screen.
  QCoro::Task<void> useSelection();

private:
  AccountContext m_context;
  MeasurementSystem m_selection;
  MeasurementOptionTile *m_imperial;
  MeasurementOptionTile *m_metric;
  PrimaryButton *m_use;
  TaskScope m_tasks; // last: a save that ends after the screen closed touches nothing of it
};

enum class PolicyType { privacy, terms };

inline constexpr const char *kInvalidPolicyUrl =
    "Policy URL is missing or invalid. Please contact support.";

// A policy link from the configuration, opened in the browser (no embedded web view here).
class PolicyWebViewPage : public QWidget {
  Q_OBJECT
public:
  // `openUrl` opens a link externally (by default QDesktopServices).
  PolicyWebViewPage(PolicyType type, const AccountContext &context,
                    std::function<bool(const QUrl &)> openUrl = {}, QWidget *parent = nullptr);
  QCoro::Task<void> load();

private:
  void showBody(QWidget *body);

  PolicyType m_type;
  AccountContext m_context;
  std::function<bool(const QUrl &)> m_openUrl;
  QVBoxLayout *m_body;
  TaskScope m_tasks; // last: a load that ends after the page closed touches nothing of it
};

// Registers "AccountSettingDesktop" (the route's extra object is the initial tab),
// "AccountScreen", "ProfileScreen", "MeasurementSystemScreen", "PrivacyPolicyPage",
// "TermsOfServicePage" and "ForceUpdateScreen".
void registerAccountSettingsScreens(ScreenRegistry &screens);

} // namespace tavrin
