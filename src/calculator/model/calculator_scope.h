// The calculator in the signed-in user's scope: its cloud repositories, local stores and
// providers, built once the user's projects session is ready (they read its page lists); the
// pages' perimeter pricing for the canvas.
#pragma once

#include "app/model/page_pricing_source.h"
#include "calculator/model/calculator_providers.h"

#include <memory>

namespace tavrin {

class AppContainer;
class ProjectsSession;

class CalculatorScope : public PagePricingSource {
public:
  using PagePricingSource::PagePricingSource;
  ~CalculatorScope() override;

  // Null until the projects session is ready.
  CalculatorProviders *providers() const { return m_providers.get(); }
  // Builds the stores and providers for `uid` from the scope's services; a second call does
  // nothing.
  void start(const QString &uid, AppContainer &scope, ProjectsSession &projects);

  std::optional<PerimeterPricingDoc> pagePricingDoc(const ProjectPage &page) const override;

private:
  struct Stores;
  std::unique_ptr<Stores> m_stores;
  std::unique_ptr<CalculatorProviders> m_providers;
};

// Adds the calculator to every signed-in user's scope; after the projects feature's step.
void addCalculatorServices(AppContainer &container);

} // namespace tavrin
