// A page's perimeter-pricing document read without listening, for rows that only show it.
#pragma once

#include "calculator/model/perimeter_pricing_controller.h"

#include <optional>

namespace tavrin {

// The document of the key's controller once loaded; none while there is no controller or it has
// not loaded yet.
std::optional<PerimeterPricingDoc> pagePricingDoc(const PerimeterPricingRegistry &registry,
                                                  const PerimeterPricingKey &key);

} // namespace tavrin
