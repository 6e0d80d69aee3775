/*
 * Reads the tutorial documents page by page and converts them from and to maps. m_lastDocument is
 * the cursor: a page that is not empty moves it, and the next query starts after it. Rows gather
 * in m_tutorials, which is copied into the published state.
 */
#include "accounts/model/tutorials.h"

#include "cloud/cloud_app.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

#include <QCoro/QCoroSignal>

namespace tavrin {

Tutorial Tutorial::fromMap(const Map &map) {
  Tutorial t;
  t.id = readText(map, "id");
  t.title = readText(map, "title");
  t.subtitle = readText(map, "subtitle");
  t.thumbnail = readOptionalText(map, "thumbnail");
  t.url = readText(map, "url");
  if (const auto date = readTimestamp(map, "date"))
    t.date = *date;
  return t;
}

Map Tutorial::toMap() const {
  return Map{{"id", id.toStdString()},
             {"title", title.toStdString()},
             {"subtitle", subtitle.toStdString()},
             {"thumbnail", thumbnail ? Map(thumbnail->toStdString()) : Map(nullptr)},
             {"url", url.toStdString()},
             {"date", timestampValue(date)}};
}

TutorialNotifier::TutorialNotifier(CloudApp &cloud, QObject *parent)
    : QObject(parent), m_cloud(cloud) {}

QCoro::Task<void> TutorialNotifier::loadTutorials() {
  // Serialised: two reads from one cursor would append the same page twice.
  while (m_reading)
    co_await qCoro(this, &TutorialNotifier::pageRead);
  // The check above is a loop because one pageRead wakes all waiters, and the first to resume sets
  // this again.
  m_reading = true;
  co_await readPage();
  m_reading = false;
  emit pageRead();
}

QCoro::Task<void> TutorialNotifier::readPage() {
  if (!m_hasMore)
    co_return;
  try {
    CloudQuery query;
    query.collection = FirebasePaths::appTutorialC();
    query.orderBy = {{"date", true}};
    query.limit = kPageSize;
    // The id beside the date marks the place among documents of equal date.
    if (m_lastDocument)
      query.startAfter =
          Map::array({m_lastDocument->data.value("date", Map()), toStd(m_lastDocument->id)});
    const std::vector<CloudDocumentSnapshot> page = co_await m_cloud.documents().query(query);
    if (!page.empty())
      m_lastDocument = page.back();
    for (const CloudDocumentSnapshot &doc : page)
      m_tutorials.push_back(Tutorial::fromSnapshot(doc));
    // A short page is the last: 24 documents come as 12, 12 and 0, so the end shows on the third
    // read.
    if (int(page.size()) < kPageSize)
      m_hasMore = false;
    m_state = {State::Kind::data, m_tutorials, {}};
  } catch (const std::exception &error) {
    // A failed query leaves the cursor and m_tutorials alone, so the next call asks for the same
    // page.
    m_state = {State::Kind::error, {}, QString::fromUtf8(error.what())};
  }
  emit stateChanged();
}

} // namespace tavrin
