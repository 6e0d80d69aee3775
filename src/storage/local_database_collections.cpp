// The collections' queries, writes and watchers, built here once for every collection.
#include "storage/local_database_p.h"

namespace tavrin {

// Emits the member functions of the query, collection and watcher templates for each stored
// entity, so code that sees only their declarations can link.
template class Query<ProjectEntity>;
template class Collection<ProjectEntity>;
template class QueryWatcher<ProjectEntity>;
// An instantiation compiles members nobody calls too, but skips Query::without for an entity whose
// record has no leftOut.
template class Query<PageEntity>;
template class Collection<PageEntity>;
template class QueryWatcher<PageEntity>;
template class Query<ScaleEntity>;
template class Collection<ScaleEntity>;
template class QueryWatcher<ScaleEntity>;
template class Query<OutboxTaskEntity>;
template class Collection<OutboxTaskEntity>;
template class QueryWatcher<OutboxTaskEntity>;
template class Query<UserStatsEntity>;
template class Collection<UserStatsEntity>;
template class QueryWatcher<UserStatsEntity>;
template class Query<PreferencesEntity>;
template class Collection<PreferencesEntity>;
template class QueryWatcher<PreferencesEntity>;
template class Query<SyncCursorEntity>;
template class Collection<SyncCursorEntity>;
template class QueryWatcher<SyncCursorEntity>;
// A further entity needs all three lines: Collection::where returns its Query, and Query::watch
// creates its QueryWatcher.
template class Query<PerimeterPricingEntity>;
template class Collection<PerimeterPricingEntity>;
template class QueryWatcher<PerimeterPricingEntity>;

} // namespace tavrin
