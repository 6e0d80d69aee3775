// The auth guard in front of the application frame: the splash, the welcome screen or the frame,
// as its model decides.
#pragma once

#include "app/model/auth_guard_model.h"

#include <QStackedWidget>

#include <functional>
#include <memory>

namespace tavrin {

class AuthGuard : public QStackedWidget {
  Q_OBJECT
public:
  // `onboarding` builds the welcome screen when first needed.
  AuthGuard(std::unique_ptr<AuthGuardModel> model, QWidget *child,
            std::function<QWidget *()> onboarding, QWidget *parent = nullptr);

  AuthGuardModel &model() { return *m_model; }

private:
  void showView(AuthGuardModel::View view);

  std::unique_ptr<AuthGuardModel> m_model;
  QWidget *m_splash;
  QWidget *m_child;
  std::function<QWidget *()> m_buildOnboarding;
  QWidget *m_onboarding = nullptr;
};

} // namespace tavrin
