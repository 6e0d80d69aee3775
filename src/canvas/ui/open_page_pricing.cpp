#include "canvas/ui/open_page_pricing.h"

#include "calculator/model/calculator_scope.h"
#include "canvas/model/canvas_providers.h"

namespace tavrin {

OpenPagePricing::OpenPagePricing(CanvasProviders &canvas, CalculatorScope *calculator,
                                 QObject *parent)
    : QObject(parent), m_canvas(canvas), m_calculator(calculator) {
  connect(&canvas.activePage, &StateHolderSignals::changed, this, &OpenPagePricing::update);
  refresh();
}

bool OpenPagePricing::refresh() {
  follow();
  const auto &page = m_canvas.activePage.value();
  std::optional<PerimeterPricingDoc> now =
      page && m_followed ? m_followed->pagePricingDoc(*page) : std::nullopt;
  const QString uid = page ? page->uid : QString();
  if (now == m_document && uid == m_pageUid)
    return false;
  m_document = std::move(now);
  m_pageUid = uid;
  return true;
}

std::function<const PerimeterPricingDoc *(const ProjectPage &)> OpenPagePricing::reader() const {
  return [self = QPointer<const OpenPagePricing>(this)](
             const ProjectPage &page) -> const PerimeterPricingDoc * {
    return self && self->m_document && self->m_pageUid == page.uid ? &*self->m_document : nullptr;
  };
}

void OpenPagePricing::follow() {
  CalculatorProviders *providers = m_calculator ? m_calculator->providers() : nullptr;
  if (providers == m_followed.data())
    return;
  if (m_followed)
    disconnect(m_followed, nullptr, this, nullptr);
  m_followed = providers;
  if (providers)
    connect(providers, &NotifierSignals::stateChanged, this, &OpenPagePricing::update);
}

void OpenPagePricing::update() {
  if (refresh())
    emit changed();
}

} // namespace tavrin
