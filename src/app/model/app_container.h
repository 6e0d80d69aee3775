// The one container that owns every service and controller for the life of the process, with a
// child scope for the signed-in user's services that is rebuilt when the user changes.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tavrin {

class AppContainer {
public:
  using UserScopeBuilder = std::function<void(AppContainer &scope, const QString &uid)>;

  AppContainer() = default;
  ~AppContainer();
  AppContainer(const AppContainer &) = delete;
  AppContainer &operator=(const AppContainer &) = delete;

  // Takes ownership; services are destroyed in the reverse order of their adding. One service
  // of a type per scope.
  template <typename T> T &add(std::unique_ptr<T> service) {
    T &ref = *service;
    insert(typeid(T), &ref, std::shared_ptr<void>(std::move(service)));
    return ref;
  }
  template <typename T, typename... Args> T &emplace(Args &&...args) {
    return add(std::make_unique<T>(std::forward<Args>(args)...));
  }

  // Makes a service already held here findable as `T` too (an interface it implements).
  template <typename T> void expose(T &service) { insert(typeid(T), &service, nullptr); }

  // The service of this scope or, failing that, of its parents; null when none has one.
  template <typename T> T *find() const {
    for (const AppContainer *scope = this; scope; scope = scope->m_parent) {
      if (const auto it = scope->m_services.find(typeid(T)); it != scope->m_services.end())
        return static_cast<T *>(it->second);
    }
    return nullptr;
  }
  // As find; throws std::logic_error when no scope has one.
  template <typename T> T &get() const {
    if (T *service = find<T>())
      return *service;
    throw std::logic_error(std::string("No service of type ") + typeid(T).name());
  }

  // Adds a step that fills the per-user scope; on every change of user the steps run in the
  // order they were added, so a later one finds what an earlier one put there.
  void addUserScopeBuilder(UserScopeBuilder builder) {
    m_userScopeBuilders.push_back(std::move(builder));
  }
  // Rebuilds the user scope when `uid` differs from its user: none drops it.
  void switchUser(const std::optional<QString> &uid);
  // The scope of the signed-in user; null while nobody is.
  AppContainer *userScope() const { return m_userScope.get(); }
  const std::optional<QString> &scopeUser() const { return m_scopeUser; }

private:
  void insert(std::type_index type, void *service, std::shared_ptr<void> owner);

  const AppContainer *m_parent = nullptr;
  std::unordered_map<std::type_index, void *> m_services;
  std::vector<std::shared_ptr<void>> m_owned;
  std::vector<UserScopeBuilder> m_userScopeBuilders;
  std::unique_ptr<AppContainer> m_userScope;
  std::optional<QString> m_scopeUser;
};

} // namespace tavrin
