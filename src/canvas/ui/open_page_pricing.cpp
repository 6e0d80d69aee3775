/*
 * Caches the pricing document of the open page together with that page's uid. A change of page or
 * of the source reads both again, and listeners hear of it if either differs.
 */
#include "canvas/ui/open_page_pricing.h"

#include "app/model/page_pricing_source.h"
#include "canvas/model/canvas_providers.h"

namespace tavrin {

OpenPagePricing::OpenPagePricing(CanvasProviders &canvas, PagePricingSource *pricing,
                                 QObject *parent)
    : QObject(parent), m_canvas(canvas), m_pricing(pricing) {
  connect(&canvas.activePage, &StateHolderSignals::changed, this, &OpenPagePricing::update);
  if (pricing)
    connect(pricing, &PagePricingSource::changed, this, &OpenPagePricing::update);
  refresh();
}

bool OpenPagePricing::refresh() {
  const auto &page = m_canvas.activePage.value();
  std::optional<PerimeterPricingDoc> now =
      page && m_pricing ? m_pricing->pagePricingDoc(*page) : std::nullopt;
  const QString uid = page ? page->uid : QString();
  // The uid counts too: moving between two pages without a document is still a change.
  if (now == m_document && uid == m_pageUid)
    return false;
  m_document = std::move(now);
  m_pageUid = uid;
  return true;
}

std::function<const PerimeterPricingDoc *(const ProjectPage &)> OpenPagePricing::reader() const {
  // Yields null once this object is gone. The returned pointer leads into m_document, so it should
  // not be kept across a refresh.
  return [self = QPointer<const OpenPagePricing>(this)](
             const ProjectPage &page) -> const PerimeterPricingDoc * {
    return self && self->m_document && self->m_pageUid == page.uid ? &*self->m_document : nullptr;
  };
}

void OpenPagePricing::update() {
  if (refresh())
    emit changed();
}

} // namespace tavrin
