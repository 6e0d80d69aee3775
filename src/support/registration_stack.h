// Registrations that only their maker removes. `add` answers a handle; dropping the handle
// removes that registration and no other, and does nothing once the stack itself is gone. Lookups
// go newest first, so a replaced widget going after its successor leaves the successor found.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin {

template <typename T> class RegistrationStack {
  struct Entry {
    uint64_t id;
    T value;
  };
  struct Entries {
    std::vector<Entry> list;
    uint64_t next = 1;
  };

public:
  // One registration; moving it moves the registration.
  class Handle {
  public:
    Handle() = default;
    Handle(Handle &&other) noexcept { *this = std::move(other); }
    Handle &operator=(Handle &&other) noexcept {
      if (this != &other) {
        reset();
        m_entries = std::exchange(other.m_entries, {});
        m_id = std::exchange(other.m_id, 0);
      }
      return *this;
    }
    ~Handle() { reset(); }

    void reset() {
      if (const auto entries = std::exchange(m_entries, {}).lock())
        std::erase_if(entries->list, [id = m_id](const Entry &entry) { return entry.id == id; });
    }

  private:
    friend class RegistrationStack;
    Handle(std::weak_ptr<Entries> entries, uint64_t id) : m_entries(std::move(entries)), m_id(id) {}
    std::weak_ptr<Entries> m_entries;
    uint64_t m_id = 0;
  };

  RegistrationStack() = default;
  RegistrationStack(const RegistrationStack &) = delete;
  RegistrationStack &operator=(const RegistrationStack &) = delete;

  [[nodiscard]] Handle add(T value) {
    const uint64_t id = m_entries->next++;
    m_entries->list.push_back({id, std::move(value)});
    return Handle(m_entries, id);
  }
  // The newest registration still held for which `accept` holds; null when none does.
  template <typename Accept> const T *newest(Accept accept) const {
    for (auto entry = m_entries->list.rbegin(); entry != m_entries->list.rend(); ++entry)
      if (accept(entry->value))
        return &entry->value;
    return nullptr;
  }

private:
  std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
};

} // namespace tavrin
