// The open page's perimeter-pricing document as the calculator holds it: what gives the page's
// measurement rows their wall lines, on every form.
#pragma once

#include "domain/perimeter_pricing_doc.h"
#include "domain/project_page.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tavrin {

class PagePricingSource;
struct CanvasProviders;

class OpenPagePricing : public QObject {
  Q_OBJECT
public:
  // Follows the open page and `pricing` (null: no document ever).
  OpenPagePricing(CanvasProviders &canvas, PagePricingSource *pricing, QObject *parent = nullptr);

  // Reads the document again; answers whether the document or the page it belongs to changed.
  bool refresh();
  // The open page's document as last read; none while it loads or without pricing.
  const std::optional<PerimeterPricingDoc> &document() const { return m_document; }
  // For the rows' services: the document while `page` is the page it was read for, else null.
  std::function<const PerimeterPricingDoc *(const ProjectPage &)> reader() const;

signals:
  // The document or its page changed: rows built before show stale walls.
  void changed();

private:
  void update();

  CanvasProviders &m_canvas;
  QPointer<PagePricingSource> m_pricing; // may go first, with the user's scope
  std::optional<PerimeterPricingDoc> m_document;
  QString m_pageUid; // the page m_document was read for
};

} // namespace tavrin
