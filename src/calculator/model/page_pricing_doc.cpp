/*
 * Looks up the key's controller without creating one, so a paused controller still gives the last
 * document it loaded.
 */
#include "calculator/model/page_pricing_doc.h"

namespace tavrin {

std::optional<PerimeterPricingDoc> pagePricingDoc(const PerimeterPricingRegistry &registry,
                                                  const PerimeterPricingKey &key) {
  const PerimeterPricingController *controller = registry.find(key);
  if (!controller || !controller->state().loaded)
    return std::nullopt;
  return controller->state().doc;
}

} // namespace tavrin
