/*
 * Registers services by type and, when the uid changes, replaces the user's child scope and runs
 * the stored builders on the new one.
 */
#include "app/model/app_container.h"

namespace tavrin {

AppContainer::~AppContainer() {
  // User services go first because they may refer to services owned here; popping from the back
  // then destroys the newest first.
  m_userScope.reset();
  while (!m_owned.empty())
    m_owned.pop_back();
}

void AppContainer::insert(std::type_index type, void *service, std::shared_ptr<void> owner) {
  if (!m_services.emplace(type, service).second)
    throw std::logic_error(std::string("A service of type ") + type.name() + " is already here");
  if (owner)
    m_owned.push_back(std::move(owner));
}

void AppContainer::switchUser(const std::optional<QString> &uid) {
  if (uid == m_scopeUser)
    return;
  m_userScope.reset();
  m_scopeUser = uid;
  if (!uid)
    return;
  m_userScope = std::make_unique<AppContainer>();
  m_userScope->m_parent = this;
  for (const UserScopeBuilder &build : m_userScopeBuilders)
    build(*m_userScope, *uid);
}

} // namespace tavrin
