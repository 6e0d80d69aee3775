/*
 * Stacks the splash, the child and the onboarding screen, and shows whichever one the model names.
 * The constructor connects to the model before showing its current view, so the stack starts in
 * step and follows each later change.
 */
#include "app/ui/auth_guard.h"

#include "app/ui/logo_splash_view.h"

namespace tavrin {

AuthGuard::AuthGuard(std::unique_ptr<AuthGuardModel> model, QWidget *child,
                     std::function<QWidget *()> onboarding, QWidget *parent)
    : QStackedWidget(parent), m_model(std::move(model)), m_splash(new LogoSplashView),
      m_child(child), m_buildOnboarding(std::move(onboarding)) {
  addWidget(m_splash);
  addWidget(m_child);
  connect(m_model.get(), &AuthGuardModel::viewChanged, this, &AuthGuard::showView);
  showView(m_model->view());
}

void AuthGuard::showView(AuthGuardModel::View view) {
  switch (view) {
  case AuthGuardModel::View::splash:
    setCurrentWidget(m_splash);
    break;
  case AuthGuardModel::View::child:
    setCurrentWidget(m_child);
    break;
  case AuthGuardModel::View::onboarding:
    // Built on the first request and then kept, so a later return shows the same widget.
    if (!m_onboarding) {
      m_onboarding = m_buildOnboarding();
      addWidget(m_onboarding);
    }
    setCurrentWidget(m_onboarding);
    break;
  }
}

} // namespace tavrin
