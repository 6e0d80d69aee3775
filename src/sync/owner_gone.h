// The owner of a running coroutine went away while it waited: after every wait the coroutines of
// the sync engine and the project repository check their owner, and stop touching it once gone.
#pragma once

#include <QPointer>

#include <stdexcept>

namespace tavrin {

struct OwnerGone : std::runtime_error {
  OwnerGone() : std::runtime_error("The work's owner was closed while it waited.") {}
};

// Throws OwnerGone once `owner` is gone.
template <typename T> void checkAlive(const QPointer<T> &owner) {
  if (!owner)
    throw OwnerGone();
}

} // namespace tavrin
