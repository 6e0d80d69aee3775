// An immutable value whose copies share one instance: copying one costs a reference count, not
// the value. Empty when default-constructed; compares by value.
#pragma once

#include <memory>
#include <utility>

namespace tavrin {

template <typename T> class Shared {
public:
  Shared() = default;
  Shared(T value) : m_value(std::make_shared<const T>(std::move(value))) {}
  // A value inside what `owner` holds, kept alive with it: no copy at all.
  template <typename Owner>
  Shared(std::shared_ptr<const Owner> owner, const T &value) : m_value(std::move(owner), &value) {}

  explicit operator bool() const { return m_value != nullptr; }
  const T &operator*() const { return *m_value; }
  const T *operator->() const { return m_value.get(); }

  bool operator==(const Shared &other) const {
    if (m_value == other.m_value)
      return true;
    return m_value && other.m_value && *m_value == *other.m_value;
  }

private:
  std::shared_ptr<const T> m_value;
};

} // namespace tavrin
