// Runs the outbox rows of perimeter-pricing edits: a page's edits of one account go out
// strictly in the order they were made, each applied once in the cloud.
#pragma once

#include "domain/perimeter_pricing_operations.h"
#include "storage/local_database.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tavrin {

class PerimeterPricingRepository;

enum class PerimeterTaskReadiness { ready, waiting };

// The account a perimeter-pricing row belongs to (its payload's "uid"); empty when the payload
// cannot be read.
QString perimeterTaskUid(const OutboxTaskEntity &task);

class PerimeterOutboxRunner {
public:
  PerimeterOutboxRunner(LocalDatabase &db, PerimeterPricingRepository &repository)
      : m_db(db), m_repository(repository) {}

  // Waiting while an earlier edit of the same page and account is pending or processing.
  static PerimeterTaskReadiness readiness(LocalDatabase &db, const OutboxTaskEntity &task,
                                          const QString &uid);
  // Applies the row's operation and adds its outcome to `task`'s payload as "result"; none (and
  // no result) when the page is gone locally. Throws std::logic_error "Perimeter pricing belongs
  // to another account" for another account's row; the repository's errors pass on.
  QCoro::Task<std::optional<PricingOutcome>> run(OutboxTaskEntity &task, QString uid);

private:
  LocalDatabase &m_db;
  PerimeterPricingRepository &m_repository;
};

} // namespace tavrin
