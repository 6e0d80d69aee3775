// Stored properties and indexes of the eight collections, in stored order (sorted by name).
#include "storage/measurement_entity.h"
#include "storage/outbox_task_entity.h"
#include "storage/page_entity.h"
#include "storage/preferences_entity.h"
#include "storage/project_entity.h"
#include "storage/sync_cursor_entity.h"

namespace tavrin {

using stored::field;
using stored::Field;
using stored::requiredField;

// measurementSystem, name and uid are the required properties. The strings are also what queries
// use: loadSnapshot sorts projects by "created", so changing that string here means changing it
// there too. The static table is built once, and the returned span stays valid for the rest of the
// run.
std::span<const Field<ProjectEntity>> ProjectEntity::fields() {
  using P = ProjectEntity;
  static const Field<P> f[] = {field<&P::created>("created"),
                               field<&P::deletedAt>("deletedAt"),
                               field<&P::description>("description"),
                               field<&P::hasPendingOutbox>("hasPendingOutbox"),
                               field<&P::isDeleted>("isDeleted"),
                               field<&P::isDemo>("isDemo"),
                               field<&P::lastEdited>("lastEdited"),
                               field<&P::lastServerEditedAt>("lastServerEditedAt"),
                               requiredField<&P::measurementSystem>("measurementSystem"),
                               requiredField<&P::name>("name"),
                               field<&P::originalLocalExt>("originalLocalExt"),
                               field<&P::originalLocalPath>("originalLocalPath"),
                               field<&P::originalSourceHash>("originalSourceHash"),
                               field<&P::originalSourceUrl>("originalSourceUrl"),
                               field<&P::pagesPreview>("pagesPreview"),
                               field<&P::pendingBaseVersion>("pendingBaseVersion"),
                               field<&P::serverVersion>("serverVersion"),
                               field<&P::status>("status"),
                               field<&P::syncState>("syncState"),
                               field<&P::totalPages>("totalPages"),
                               field<&P::totalStorageSizeInBytes>("totalStorageSizeInBytes"),
                               requiredField<&P::uid>("uid"),
                               field<&P::updatedAt>("updatedAt")};
  return f;
}

// The key and index strings must match property names in fields(), letter case included. The
// schema leaves putReplacesByKey at its default of false, so a put of a project whose uid another
// row holds fails instead of replacing that row.
const CollectionSchema &ProjectEntity::schema() {
  static const CollectionSchema s{"ProjectEntity", "uid", {"updatedAt", "serverVersion"}};
  return s;
}

// name, projectUID and uid are required; projectUID ties the page to its project's uid.
// loadSnapshot filters on "isDeleted" by this name, so deleted pages are still rows here and a
// reader has to leave them out itself. volumeCalculatorEntriesJson is stored under its own name,
// apart from calculatorEntries, and each has its own row order property.
std::span<const Field<PageEntity>> PageEntity::fields() {
  using P = PageEntity;
  static const Field<P> f[] = {
      field<&P::calculatorEntries>("calculatorEntries"),
      field<&P::calculatorRowOrder>("calculatorRowOrder"),
      field<&P::createdAt>("createdAt"),
      field<&P::deletedAt>("deletedAt"),
      field<&P::isDeleted>("isDeleted"),
      field<&P::lastEdited>("lastEdited"),
      field<&P::lastServerEditedAt>("lastServerEditedAt"),
      field<&P::localPath>("localPath"),
      field<&P::localSourcePath>("localSourcePath"),
      field<&P::measurementSystem>("measurementSystem"),
      field<&P::measurements>("measurements"),
      field<&P::measurementsCount>("measurementsCount"),
      requiredField<&P::name>("name"),
      field<&P::pdfPageHeightPts>("pdfPageHeightPts"),
      field<&P::pdfPageIndex>("pdfPageIndex"),
      field<&P::pdfPageWidthPts>("pdfPageWidthPts"),
      field<&P::pendingBaseVersion>("pendingBaseVersion"),
      requiredField<&P::projectUID>("projectUID"),
      field<&P::pxPerPdfPoint>("pxPerPdfPoint"),
      field<&P::scale>("scale"),
      field<&P::serverPath>("serverPath"),
      field<&P::serverVersion>("serverVersion"),
      field<&P::sizeInBytes>("sizeInBytes"),
      field<&P::sourceHash>("sourceHash"),
      field<&P::syncState>("syncState"),
      field<&P::type>("type"),
      requiredField<&P::uid>("uid"),
      field<&P::updatedAt>("updatedAt"),
      field<&P::volumeCalculatorEntriesJson>("volumeCalculatorEntriesJson"),
      field<&P::volumeCalculatorRowOrder>("volumeCalculatorRowOrder")};
  return f;
}

// projectUID is an ordinary index and not the unique key, because several pages can belong to one
// project. The page's own uid is what no two rows may share.
const CollectionSchema &PageEntity::schema() {
  static const CollectionSchema s{
      "PageEntity", "uid", {"projectUID", "updatedAt", "serverVersion"}};
  return s;
}

// Holds the properties of ScaleEmb plus two of its own: pageId, which is required, and syncState.
// They sit at their places in name order, not at the end.
std::span<const Field<ScaleEntity>> ScaleEntity::fields() {
  using S = ScaleEntity;
  static const Field<S> f[] = {field<&S::feet>("feet"),
                               field<&S::fraction>("fraction"),
                               field<&S::fractionValue>("fractionValue"),
                               field<&S::horizontalFactor>("horizontalFactor"),
                               field<&S::inch>("inch"),
                               requiredField<&S::pageId>("pageId"),
                               field<&S::points>("points"),
                               field<&S::syncState>("syncState"),
                               field<&S::uniformFactor>("uniformFactor"),
                               field<&S::unit>("unit"),
                               field<&S::verticalFactor>("verticalFactor")};
  return f;
}

// With pageId as the unique key there is at most one scale row per page. The empty list means no
// further indexes.
const CollectionSchema &ScaleEntity::schema() {
  static const CollectionSchema s{"ScaleEntity", "pageId", {}};
  return s;
}

// key and type are required. payloadJson is stored as text and may be absent, so what it contains
// is not checked by this table; payloadText in the inspector handles a payload that cannot be
// read. loadSnapshot sorts tasks by "createdAt".
std::span<const Field<OutboxTaskEntity>> OutboxTaskEntity::fields() {
  using O = OutboxTaskEntity;
  static const Field<O> f[] = {field<&O::attemptCount>("attemptCount"),
                               field<&O::baseVersion>("baseVersion"),
                               field<&O::createdAt>("createdAt"),
                               requiredField<&O::key>("key"),
                               field<&O::lastAttemptAt>("lastAttemptAt"),
                               field<&O::lastError>("lastError"),
                               field<&O::pageUID>("pageUID"),
                               field<&O::payloadJson>("payloadJson"),
                               field<&O::projectUID>("projectUID"),
                               field<&O::status>("status"),
                               requiredField<&O::type>("type")};
  return f;
}

// key is unique and putReplacesByKey stays false, so a second task with the same key is refused
// rather than overwriting the first. pageUID and projectUID are not unique: many tasks may name
// the same page or project.
const CollectionSchema &OutboxTaskEntity::schema() {
  // The sync engine asks for a page's and a project's open tasks around every task it runs.
  static const CollectionSchema s{"OutboxTaskEntity", "key", {"pageUID", "projectUID"}};
  return s;
}

// Only uid is required. The consent, its source and its time are three separate properties, so
// code that changes one has to write the others itself if they are to stay in step. A new
// preference needs an entry here, in name order, to be stored.
std::span<const Field<PreferencesEntity>> PreferencesEntity::fields() {
  using P = PreferencesEntity;
  static const Field<P> f[] = {field<&P::crosshairColorIndex>("crosshairColorIndex"),
                               field<&P::crosshairIndex>("crosshairIndex"),
                               field<&P::hapticsEnabled>("hapticsEnabled"),
                               field<&P::isLightTheme>("isLightTheme"),
                               field<&P::marketingConsent>("marketingConsent"),
                               field<&P::marketingConsentSource>("marketingConsentSource"),
                               field<&P::marketingConsentUpdatedAt>("marketingConsentUpdatedAt"),
                               field<&P::measurementSystem>("measurementSystem"),
                               field<&P::notificationsEnabled>("notificationsEnabled"),
                               field<&P::onboardingCompleted>("onboardingCompleted"),
                               field<&P::onboardingCurrentStep>("onboardingCurrentStep"),
                               field<&P::showFillAreaColor>("showFillAreaColor"),
                               field<&P::showGuidelines>("showGuidelines"),
                               field<&P::showMeasurementText>("showMeasurementText"),
                               field<&P::syncState>("syncState"),
                               field<&P::tutorialPromptSeen>("tutorialPromptSeen"),
                               requiredField<&P::uid>("uid"),
                               field<&P::updatedAt>("updatedAt")};
  return f;
}

// One row per uid. The updatedAt index covers the property by which loadSnapshot orders these
// rows, newest first.
const CollectionSchema &PreferencesEntity::schema() {
  static const CollectionSchema s{"PreferencesEntity", "uid", {"updatedAt"}};
  return s;
}

// The base and the pending increments are separate properties, and no sum of them is stored; a
// reader that wants a total has to combine them. updatedAt must keep its name for the sort in
// loadSnapshot.
std::span<const Field<UserStatsEntity>> UserStatsEntity::fields() {
  using U = UserStatsEntity;
  static const Field<U> f[] = {field<&U::pendingProjectIncrements>("pendingProjectIncrements"),
                               field<&U::totalProjectsBase>("totalProjectsBase"),
                               requiredField<&U::uid>("uid"), field<&U::updatedAt>("updatedAt")};
  return f;
}

// One row per uid and no further indexes. The inspector's sort by updatedAt names a property of
// the table above, not an index.
const CollectionSchema &UserStatsEntity::schema() {
  static const CollectionSchema s{"UserStatsEntity", "uid", {}};
  return s;
}

// scope is required because it is the key of the row; lastVersion and updatedAt belong to that
// scope.
std::span<const Field<SyncCursorEntity>> SyncCursorEntity::fields() {
  using S = SyncCursorEntity;
  static const Field<S> f[] = {field<&S::lastVersion>("lastVersion"),
                               requiredField<&S::scope>("scope"),
                               field<&S::updatedAt>("updatedAt")};
  return f;
}

// The unique scope gives each scope at most one cursor. As putReplacesByKey is false, moving a
// cursor on means updating its existing row; putting a second row for the scope fails.
const CollectionSchema &SyncCursorEntity::schema() {
  static const CollectionSchema s{"SyncCursorEntity", "scope", {}};
  return s;
}

// The whole document is one JSON text under documentJson, so properties inside it are not stored
// properties of their own and cannot be named as indexes. The row is found by key alone.
std::span<const Field<PerimeterPricingEntity>> PerimeterPricingEntity::fields() {
  using P = PerimeterPricingEntity;
  static const Field<P> f[] = {field<&P::documentJson>("documentJson"),
                               requiredField<&P::key>("key")};
  return f;
}

// The unique key allows one document for each text that perimeterPricingKey builds.
const CollectionSchema &PerimeterPricingEntity::schema() {
  static const CollectionSchema s{"PerimeterPricingEntity", "key", {}};
  return s;
}

// Builds the text for the key property of PerimeterPricingEntity. Rows are found by this exact
// text, so a change to the order of the parts or to their encoding would leave stored documents
// out of reach under the new keys.
QString perimeterPricingKey(const QString &uid, const QString &projectId, const QString &pageId) {
  // An array keeps the borders between the parts, which plain joining would lose: a, bc, d and ab,
  // c, d would both become abcd, but as arrays of three strings they differ. An empty part still
  // holds its place, so an empty projectId cannot be mistaken for an empty pageId.
  const Map key = Map::array({uid.toStdString(), projectId.toStdString(), pageId.toStdString()});
  return QString::fromStdString(encodeMap(key));
}

} // namespace tavrin
