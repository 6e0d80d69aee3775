// Objects kept by key and created on first use, each knowing how many listeners it has: the
// first listener and the last one leaving are reported, so an object can pause its work while
// nobody watches it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tavrin {

template <typename Key, typename T> class KeyedRegistry {
public:
  struct Hooks {
    std::function<std::unique_ptr<T>(const Key &)> create;
    // A listener arrived at an object that had none (not called for the creating listen).
    std::function<void(T &)> onListened;
    // The last listener left.
    std::function<void(T &)> onUnlistened;
    // Drop the object, instead of keeping it paused, when its last listener leaves.
    bool dropUnlistened = false;
  };

  // Holds one listen of one key; moving it moves the listen.
  class Listen {
  public:
    Listen() = default;
    Listen(Listen &&other) noexcept { *this = std::move(other); }
    Listen &operator=(Listen &&other) noexcept {
      if (this != &other) {
        reset();
        m_registry = std::exchange(other.m_registry, nullptr);
        m_key = std::move(other.m_key);
      }
      return *this;
    }
    ~Listen() { reset(); }

    T &get() const { return *m_registry->m_entries.at(m_key).object; }
    T *operator->() const { return &get(); }
    explicit operator bool() const { return m_registry != nullptr; }
    void reset() {
      if (auto *registry = std::exchange(m_registry, nullptr))
        registry->release(m_key);
    }

  private:
    friend class KeyedRegistry;
    Listen(KeyedRegistry *registry, Key key) : m_registry(registry), m_key(std::move(key)) {}
    KeyedRegistry *m_registry = nullptr;
    Key m_key{};
  };

  explicit KeyedRegistry(Hooks hooks) : m_hooks(std::move(hooks)) {}
  KeyedRegistry(const KeyedRegistry &) = delete;
  KeyedRegistry &operator=(const KeyedRegistry &) = delete;

  // Listens to the key's object, creating it when there is none. The registry must outlive
  // the listen.
  Listen listen(const Key &key) {
    auto [it, created] = m_entries.try_emplace(key);
    if (created)
      it->second.object = m_hooks.create(key);
    if (++it->second.listeners == 1 && !created && m_hooks.onListened)
      m_hooks.onListened(*it->second.object);
    return Listen(this, key);
  }

  // The key's object, when it exists; not a listen.
  T *find(const Key &key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.object.get();
  }
  int listeners(const Key &key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? 0 : it->second.listeners;
  }
  // Every object, in key order.
  template <typename F> void forEach(F &&visit) const {
    for (const auto &[key, entry] : m_entries)
      visit(key, *entry.object);
  }

private:
  struct Entry {
    std::unique_ptr<T> object;
    int listeners = 0;
  };

  void release(const Key &key) {
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || --it->second.listeners > 0)
      return;
    if (m_hooks.dropUnlistened) {
      m_entries.erase(it);
      return;
    }
    if (m_hooks.onUnlistened)
      m_hooks.onUnlistened(*it->second.object);
  }

  Hooks m_hooks;
  std::map<Key, Entry> m_entries;
};

} // namespace tavrin
