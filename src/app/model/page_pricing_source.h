// The perimeter pricing kept for each page, as the canvas reads it for the open page's rows: the
// calculator fills it once its stores are built, and the canvas knows no calculator.
#pragma once

#include "domain/perimeter_pricing_doc.h"
#include "domain/project_page.h"

#include <QObject>

#include <optional>

namespace tavrin {

class PagePricingSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // None before the pricing is loaded, or for a page without any.
  virtual std::optional<PerimeterPricingDoc> pagePricingDoc(const ProjectPage &page) const = 0;

signals:
  // Some page's pricing may have changed.
  void changed();
};

} // namespace tavrin
