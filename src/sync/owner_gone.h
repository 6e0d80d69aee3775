// The owner of a running coroutine went away while it waited: after every wait the coroutines of
// the sync engine and the project repository check their owner, and stop touching it once gone.
#pragma once

#include "support/task_scope.h"

#include <QPointer>

namespace tavrin {

// Throws OwnerGone once `owner` is gone.
template <typename T> void checkAlive(const QPointer<T> &owner) {
  if (!owner)
    throw OwnerGone();
}

} // namespace tavrin
