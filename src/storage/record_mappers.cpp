/*
 * Converts domain records to stored rows and embedded records, and back, by overloads of `convert`
 * picked from the two types. For most records a field table such as `pageFields` names the pairs
 * of fields once and calls `pair` on them; passing `toStored` or `fromStored` decides the
 * direction. Optionals and lists are taken apart by templates that call `convert` again for what
 * they hold. Fields with a rule of their own are set beside the table, in the function that runs
 * it. The mapper methods at the end are the entry points and also settle row-only properties such
 * as `updatedAt` and `syncState`.
 */
#include "storage/record_mappers.h"

#include <concepts>

namespace tavrin {

namespace {

// --- conversions of one value into its other form: `convert(from, to)`, both directions.

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
concept Optional = IsOptional<T>::value;
// Keeps optional targets out of the optional-to-plain overload below, and optional sources out of
// the plain-to-optional one.
template <typename T>
concept Plain = !Optional<T>;

// Fields of the same type are copied whole. The optional and list templates below exclude equal
// element types in their `requires` clauses, so such pairs end up here.
template <typename T> void convert(const T &from, T &to) { to = from; }
// The record holds a plain int, so the stored 64-bit value has to lie within the range of an int
// to come back unchanged.
void convert(const int64_t &from, int &to) { to = static_cast<int>(from); }
void convert(const int &from, int64_t &to) { to = from; }
// Colours are stored as 32-bit ARGB values.
void convert(const QColor &from, int64_t &to) { to = static_cast<int64_t>(from.rgba()); }
// The mask keeps the low 32 bits, so the sign of the stored number does not matter: opaque red is
// written as 4294901760 (0xFFFF0000), and -65536, the same bits read as signed, gives the same
// colour.
void convert(const int64_t &from, QColor &to) {
  to = QColor::fromRgba(static_cast<QRgb>(from & 0xFFFFFFFF));
}
void convert(const QPointF &from, PointEmb &to) { to = {from.x(), from.y()}; }
void convert(const PointEmb &from, QPointF &to) { to = {from.dx, from.dy}; }
// Enum values the two stores read alike, by name; unknown names read as the default.
void convert(const CanvasMeasurementSegmentType &from, QString &to) {
  to = canvasMeasurementSegmentTypeName(from);
}
void convert(const QString &from, CanvasMeasurementSegmentType &to) {
  to = canvasMeasurementSegmentTypeFromString(from);
}
void convert(const MeasurementSystem &from, QString &to) { to = measurementSystemName(from); }
void convert(const QString &from, MeasurementSystem &to) { to = measurementSystemFromString(from); }
void convert(const MeasurementUnit &from, QString &to) { to = measurementUnitName(from); }
void convert(const QString &from, MeasurementUnit &to) { to = measurementUnitFromString(from); }
// File types and project statuses are stored as their display texts. Rewording such a text
// therefore changes what new rows hold, and the matching `FromString` function must still know the
// old wording to read existing rows.
void convert(const ProjectFileType &from, QString &to) { to = projectFileTypeDisplayText(from); }
void convert(const QString &from, ProjectFileType &to) { to = projectFileTypeFromString(from); }
void convert(const ProjectStatus &from, QString &to) { to = projectStatusDisplayText(from); }
void convert(const QString &from, ProjectStatus &to) { to = projectStatusFromString(from); }
// Records with a stored twin, defined below by their field tables.
void convert(const CanvasMeasurementSegment &from, MeasurementSegmentEmb &to);
// These declarations have to stand before the templates below, whose calls to `convert` look for
// overloads declared ahead of them.
void convert(const MeasurementSegmentEmb &from, CanvasMeasurementSegment &to);
void convert(const CanvasMeasurementLabelConfig &from, MeasurementLabelConfigEmb &to);
void convert(const MeasurementLabelConfigEmb &from, CanvasMeasurementLabelConfig &to);
void convert(const CanvasMeasurementNoteConfig &from, MeasurementNoteConfigEmb &to);
void convert(const MeasurementNoteConfigEmb &from, CanvasMeasurementNoteConfig &to);
void convert(const Scale &from, ScaleEmb &to);
void convert(const ScaleEmb &from, Scale &to);
void convert(const CanvasMeasurement &from, MeasurementEmb &to);
void convert(const MeasurementEmb &from, CanvasMeasurement &to);
void convert(const CalculatorEntry &from, CalculatorEntryEmb &to);
void convert(const CalculatorEntryEmb &from, CalculatorEntry &to);

// An absent value stays absent; a stored record that is absent reads as the default record.
template <typename From, typename To>
requires(!std::same_as<From, To>) void convert(const std::optional<From> &from,
                                               std::optional<To> &to) {
  if (!from) {
    to.reset();
    return;
  }
  // `emplace` puts a default value in place, and the conversion then fills it, so `To` must be
  // default-constructible.
  convert(*from, to.emplace());
}
template <typename From, Plain To>
requires(!std::same_as<std::optional<From>, To>) void convert(const std::optional<From> &from,
                                                              To &to) {
  // The reset comes first so that an absent source leaves a default record and not whatever `to`
  // held before.
  to = To{};
  if (from)
    convert(*from, to);
}
template <Plain From, typename To>
requires(!std::same_as<From, std::optional<To>>) void convert(const From &from,
                                                              std::optional<To> &to) {
  // The target is present afterwards even if `from` holds nothing but defaults; this direction
  // cannot produce an absent value.
  convert(from, to.emplace());
}
template <typename From, typename To>
requires(!std::same_as<From, To>) void convert(const std::vector<From> &from, std::vector<To> &to) {
  // Earlier elements are dropped, so the result has the length and order of `from`. Each item is
  // converted directly into a fresh element at the end of the list.
  to.clear();
  to.reserve(from.size());
  for (const From &item : from)
    convert(item, to.emplace_back());
}

template <typename From, typename To>
void convert(const std::vector<From> &from, stored::LazyList<To> &to) {
  // Writing goes through `edit()` and reading, in the overload below, through `items()`; the
  // elements themselves are left to the vector overload above.
  convert(from, to.edit());
}
template <typename From, typename To>
void convert(const stored::LazyList<From> &from, std::vector<To> &to) {
  convert(from.items(), to);
}

// The two directions a field table runs in: `pair(field of the record, its stored twin)`.
constexpr auto toStored = [](const auto &record, auto &stored) { convert(record, stored); };
// The record stays the first argument although it is the one written here, so a table can name its
// pairs in one order for both directions. `pair(p.version, e.serverVersion)` sets
// `e.serverVersion` under `toStored` and `p.version` under `fromStored`. The `const` marks the
// side that is read.
constexpr auto fromStored = [](auto &record, const auto &stored) { convert(stored, record); };

// --- field tables: every field a record and its stored twin hold alike, once.

template <typename Segment, typename Emb, typename Pair>
void segmentFields(Segment &s, Emb &e, Pair pair) {
  pair(s.type, e.type);
  pair(s.startIndex, e.startIndex);
  pair(s.endIndex, e.endIndex);
  pair(s.controlPoint, e.controlPoint);
}

// A field added here is carried both ways at once. `scale` is the exception to a plain copy: the
// reading overload corrects it after the table has run.
template <typename Label, typename Emb, typename Pair>
void labelFields(Label &c, Emb &e, Pair pair) {
  pair(c.show, e.show);
  pair(c.position, e.position);
  pair(c.scale, e.scale);
  pair(c.fontSize, e.fontSize);
  pair(c.textColor, e.textColor);
  pair(c.backgroundColor, e.backgroundColor);
  pair(c.borderColor, e.borderColor);
  pair(c.backgroundOpacity, e.backgroundOpacity);
  pair(c.hidePerimeter, e.hidePerimeter);
}

// The size is stored as a width and a height, apart from this table.
template <typename Note, typename Emb, typename Pair> void noteFields(Note &c, Emb &e, Pair pair) {
  pair(c.content, e.content);
  pair(c.position, e.position);
  pair(c.backgroundColor, e.backgroundColor);
  pair(c.backgroundOpacity, e.backgroundOpacity);
  pair(c.textColor, e.textColor);
  pair(c.textOpacity, e.textOpacity);
  pair(c.fontSize, e.fontSize);
  pair(c.textSizePreset, e.textSizePreset);
  pair(c.textAlign, e.textAlign);
  pair(c.showContent, e.showContent);
  pair(c.showBackground, e.showBackground);
}

template <typename S, typename Emb, typename Pair> void scaleFields(S &s, Emb &e, Pair pair) {
  pair(s.feet, e.feet);
  pair(s.inch, e.inch);
  pair(s.fraction, e.fraction);
  pair(s.fractionValue, e.fractionValue);
  pair(s.uniformFactor, e.uniformFactor);
  pair(s.horizontalFactor, e.horizontalFactor);
  pair(s.verticalFactor, e.verticalFactor);
  pair(s.points, e.points);
  pair(s.unit, e.unit);
}

// A part's relation is read by each store's own rule, apart from this table.
template <typename Part, typename Emb, typename Pair> void partFields(Part &p, Emb &e, Pair pair) {
  pair(p.id, e.id);
  pair(p.points, e.points);
  pair(p.segments, e.segments);
  pair(p.metric, e.metric);
  pair(p.name, e.name);
}

// The fields both stores of a measurement hold alike; relations, type and unit are read by each
// store's own rule, apart from this table.
template <typename M, typename Stored, typename Pair>
void measurementFields(M &m, Stored &e, Pair pair) {
  // A field belongs here if the same `convert` rule suits each stored type this template is used
  // with. One that a store reads differently goes into the functions that call the table.
  pair(m.uid, e.uid);
  pair(m.label, e.label);
  pair(m.parentUid, e.parentUid);
  pair(m.outlineColor, e.outlineColor);
  pair(m.fillColor, e.fillColor);
  pair(m.fillColorOpacity, e.fillColorOpacity);
  pair(m.outlineWidth, e.outlineWidth);
  pair(m.points, e.points);
  pair(m.segments, e.segments);
  pair(m.pointCount, e.pointCount);
  pair(m.area, e.area);
  pair(m.linearDistance, e.linearDistance);
  pair(m.precision, e.precision);
  pair(m.counterDotRadius, e.counterDotRadius);
  pair(m.labelConfig, e.labelConfig);
  pair(m.noteConfig, e.noteConfig);
}

// Only what the page row keeps of a measurement's pricing.
template <typename Entry, typename Emb, typename Pair>
void calculatorEntryFields(Entry &c, Emb &e, Pair pair) {
  pair(c.measurementUid, e.measurementUid);
  pair(c.cost, e.cost);
  pair(c.markup, e.markup);
}

// The row's `updatedAt`, `syncState` and the other row-only properties are set apart.
template <typename Page, typename Row, typename Pair> void pageFields(Page &p, Row &e, Pair pair) {
  pair(p.uid, e.uid);
  pair(p.projectUID, e.projectUID);
  pair(p.name, e.name);
  pair(p.localPath, e.localPath);
  pair(p.serverPath, e.serverPath);
  pair(p.scale, e.scale);
  pair(p.type, e.type);
  pair(p.sizeInBytes, e.sizeInBytes);
  pair(p.measurementsCount, e.measurementsCount);
  pair(p.createdAt, e.createdAt);
  pair(p.measurements, e.measurements);
  pair(p.pdfPageIndex, e.pdfPageIndex);
  pair(p.pxPerPdfPoint, e.pxPerPdfPoint);
  pair(p.pdfPageWidthPts, e.pdfPageWidthPts);
  pair(p.pdfPageHeightPts, e.pdfPageHeightPts);
  pair(p.measurementSystem, e.measurementSystem);
  pair(p.calculatorEntries, e.calculatorEntries);
  pair(p.lastEdited, e.lastEdited);
  pair(p.lastServerEditedAt, e.lastServerEditedAt);
  // The one pair whose names differ: the page's version is the row's `serverVersion`. Rows of
  // projects follow the same naming.
  pair(p.version, e.serverVersion);
  pair(p.pendingBaseVersion, e.pendingBaseVersion);
}

// Preview pages are passed in and written apart from this table.
template <typename P, typename Row, typename Pair> void projectFields(P &p, Row &e, Pair pair) {
  pair(p.uid, e.uid);
  pair(p.name, e.name);
  pair(p.description, e.description);
  pair(p.measurementSystem, e.measurementSystem);
  pair(p.isDemo, e.isDemo);
  pair(p.totalPages, e.totalPages);
  pair(p.status, e.status);
  pair(p.totalStorageSizeInBytes, e.totalStorageSizeInBytes);
  pair(p.originalSourceUrl, e.originalSourceUrl);
  pair(p.created, e.created);
  pair(p.lastEdited, e.lastEdited);
  pair(p.lastServerEditedAt, e.lastServerEditedAt);
  pair(p.version, e.serverVersion);
  pair(p.pendingBaseVersion, e.pendingBaseVersion);
}

// The row's `uid`, `updatedAt` and `syncState` are left out: `PreferencesLocalMapper::toEntity`
// sets them, and reading a row back does not look at them.
template <typename Prefs, typename Row, typename Pair>
void preferencesFields(Prefs &p, Row &e, Pair pair) {
  pair(p.crosshairIndex, e.crosshairIndex);
  pair(p.crosshairColorIndex, e.crosshairColorIndex);
  pair(p.showGuidelines, e.showGuidelines);
  pair(p.notificationsEnabled, e.notificationsEnabled);
  pair(p.hapticsEnabled, e.hapticsEnabled);
  pair(p.isLightTheme, e.isLightTheme);
  pair(p.showFillAreaColor, e.showFillAreaColor);
  pair(p.showMeasurementText, e.showMeasurementText);
  pair(p.measurementSystem, e.measurementSystem);
  pair(p.onboardingCompleted, e.onboardingCompleted);
  pair(p.onboardingCurrentStep, e.onboardingCurrentStep);
  pair(p.tutorialPromptSeen, e.tutorialPromptSeen);
  pair(p.marketingConsent, e.marketingConsent);
  pair(p.marketingConsentUpdatedAt, e.marketingConsentUpdatedAt);
  pair(p.marketingConsentSource, e.marketingConsentSource);
}

void convert(const CanvasMeasurementSegment &from, MeasurementSegmentEmb &to) {
  segmentFields(from, to, toStored);
}
// The table expects the record first, so the target `to` is passed ahead of the source. The other
// reading overloads do the same.
void convert(const MeasurementSegmentEmb &from, CanvasMeasurementSegment &to) {
  segmentFields(to, from, fromStored);
}

void convert(const CanvasMeasurementLabelConfig &from, MeasurementLabelConfigEmb &to) {
  labelFields(from, to, toStored);
}
void convert(const MeasurementLabelConfigEmb &from, CanvasMeasurementLabelConfig &to) {
  labelFields(to, from, fromStored);
  // The table has already copied the raw value, so this line must come after it. A stored 0 or -2
  // becomes 1.0, while 0.5 stays 0.5.
  to.scale = from.scale > 0 ? from.scale : 1.0; // NaN fails the test too
}

void convert(const CanvasMeasurementNoteConfig &from, MeasurementNoteConfigEmb &to) {
  noteFields(from, to, toStored);
  to.width = from.size.width();
  to.height = from.size.height();
}
// Unlike reading a note map: no minimum size, no clamping, no check of the preset or alignment.
void convert(const MeasurementNoteConfigEmb &from, CanvasMeasurementNoteConfig &to) {
  noteFields(to, from, fromStored);
  to.size = QSizeF(from.width, from.height);
}

void convert(const Scale &from, ScaleEmb &to) { scaleFields(from, to, toStored); }
void convert(const ScaleEmb &from, Scale &to) { scaleFields(to, from, fromStored); }

void convert(const CalculatorEntry &from, CalculatorEntryEmb &to) {
  calculatorEntryFields(from, to, toStored);
}
// Writes the three fields of the table; whatever else `to` holds stays as it was. An entry that
// went through a page row therefore comes back with its measurement, cost and markup alone.
void convert(const CalculatorEntryEmb &from, CalculatorEntry &to) {
  calculatorEntryFields(to, from, fromStored);
}

// A measurement into either store's record.
template <typename Stored> void measurementToStored(const CanvasMeasurement &m, Stored &e) {
  // Leaves `fileId`, the type, the version and the server's edit time to the caller, which knows
  // how its record keeps them.
  measurementFields(m, e, toStored);
  e.relation = measurementRelationName(m.relation);
  e.parts.clear();
  e.parts.reserve(m.parts.size());
  for (const MeasurementPart &part : m.parts) {
    // The reference stays valid while the part is filled, since the list does not grow again
    // before the next round.
    MeasurementPartEmb &stored = e.parts.emplace_back();
    partFields(part, stored, toStored);
    stored.relation = measurementRelationName(part.relation);
  }
  // Writing the unit is shared because the overload follows from the type of `e.unit`. Reading it
  // is not: `storedToMeasurement` leaves the unit to its caller.
  convert(m.unit, e.unit);
}

// Either store's record into a measurement, its relations read by `readRelation`.
template <typename Stored, typename ReadRelation>
CanvasMeasurement storedToMeasurement(const Stored &e, ReadRelation readRelation) {
  // The result is unfinished when returned: `fileId`, the type, the unit, the version and the
  // server's edit time still have their defaults, and the caller has to fill them.
  CanvasMeasurement m;
  measurementFields(m, e, fromStored);
  // The second argument names the property being read, for a reader that wants to report it;
  // `lenientRelation` ignores it.
  m.relation = readRelation(e.relation, "relation");
  m.parts.reserve(e.parts.size());
  for (const MeasurementPartEmb &stored : e.parts) {
    MeasurementPart &part = m.parts.emplace_back();
    partFields(part, stored, fromStored);
    part.relation = readRelation(stored.relation, "parts.relation");
  }
  // Works on the parts as read, together with the measurement's uid, so it has to follow the loop.
  // Its result replaces the list.
  m.parts = partsWithStableIds(m.parts, e.uid);
  return m;
}

MeasurementRelation lenientRelation(const QString &text, const char *) {
  return parseRelation(text);
}

void convert(const CanvasMeasurement &from, MeasurementEmb &to) {
  measurementToStored(from, to);
  to.fileId = from.fileId;
  to.measurementType = canvasMeasurmentTypeName(from.measurementType);
  to.version = from.version.value_or(0);
  to.lastServerEditedAt = from.lastServerEditedAt;
}

void convert(const MeasurementEmb &from, CanvasMeasurement &to) {
  // Assigns the whole record, so it must come first: a field set before this line would be
  // overwritten.
  to = storedToMeasurement(from, lenientRelation);
  to.fileId = from.fileId;
  // Has to understand the texts that `canvasMeasurmentTypeName` writes in the overload above; the
  // two functions must change together.
  to.measurementType = canvasOperationModeFromString(from.measurementType);
  convert(from.unit, to.unit);
  // A version that was absent when stored comes back as 0 and not as absent, because the writing
  // side replaced it by 0.
  to.version = from.version;
  to.lastServerEditedAt = from.lastServerEditedAt;
}

// The scale of a preview is kept apart: a project row's previews carry it, a new row's do not.
template <typename Page, typename Emb, typename Pair>
void previewFields(Page &p, Emb &e, Pair pair) {
  pair(p.uid, e.uid);
  pair(p.name, e.name);
  pair(p.serverPath, e.serverPath);
  pair(p.localPath, e.localPath);
  pair(p.pdfPageIndex, e.pdfPageIndex);
  pair(p.createdAt, e.createdAt);
  pair(p.measurementsCount, e.measurementsCount);
}

// Leaves `scale` at its default, since the table does not carry it;
// `PagePreviewEmbMapper::toRemote` does read it from a preview that has one.
PagePreviewEmb previewOf(const ProjectPage &page) {
  PagePreviewEmb preview;
  previewFields(page, preview, toStored);
  return preview;
}

} // namespace

ProjectPage PagePreviewEmbMapper::toRemote(const PagePreviewEmb &preview,
                                           const QString &projectUID) {
  ProjectPage page;
  previewFields(page, preview, fromStored);
  page.projectUID = projectUID;
  // The preview table carries no edit time, so the creation time stands in for it. A page built
  // this way can look older than its full row.
  page.lastEdited = preview.createdAt;
  convert(preview.scale, page.scale);
  return page;
}

ScaleEmb ScaleMapper::toEmb(const Scale &s) {
  ScaleEmb e;
  convert(s, e);
  return e;
}

Scale ScaleEmbMapper::toRemote(const ScaleEmb &e) {
  Scale s;
  convert(e, s);
  return s;
}

MeasurementEmb MeasMapper::toEmb(const CanvasMeasurement &m) {
  MeasurementEmb e;
  convert(m, e);
  return e;
}

CanvasMeasurement MeasEmbMapper::toRemote(const MeasurementEmb &e) {
  CanvasMeasurement m;
  convert(e, m);
  return m;
}

PageEntity PageMapper::toEntity(const ProjectPage &page) {
  PageEntity e;
  pageFields(page, e, toStored);
  // The row takes the page's own edit time and counts as synced. A caller storing a local change
  // has to set `syncState` itself afterwards.
  e.updatedAt = page.lastEdited;
  e.syncState = SyncState::synced;
  return e;
}

ProjectPage PageEntityMapper::toRemote(const PageEntity &e) {
  // Checked before converting, so that a row lacking a required property throws instead of turning
  // into a page with an empty one.
  stored::checkRequired(e, "PageEntity");
  ProjectPage page;
  pageFields(page, e, fromStored);
  return page;
}

ProjectEntity ProjectMapper::toEntity(const Project &project) {
  ProjectEntity e;
  projectFields(project, e, toStored);
  e.updatedAt = project.lastEdited;
  // Keeps the first three pages in their given order: five pages give three previews, one page
  // gives one, and none gives an empty list.
  const size_t previews = std::min<size_t>(project.pagesPreview.size(), 3);
  for (size_t i = 0; i < previews; ++i)
    e.pagesPreview.push_back(previewOf(project.pagesPreview[i]));
  e.syncState = SyncState::synced;
  return e;
}

Project ProjectEntityMapper::toRemote(const ProjectEntity &e, std::vector<ProjectPage> previews) {
  stored::checkRequired(e, "ProjectEntity");
  Project project;
  projectFields(project, e, fromStored);
  // The pages come from the caller, who may have built them from full page rows or from the stored
  // previews. The list is taken by value and moved, so passing a temporary copies no page.
  project.pagesPreview = std::move(previews);
  return project;
}

PreferencesEntity PreferencesLocalMapper::toEntity(const UserPreferences &p, const QString &uid) {
  PreferencesEntity e;
  e.uid = uid;
  preferencesFields(p, e, toStored);
  // Unlike the page and project mappers, which take over `lastEdited` and mark the row synced,
  // this one treats the preferences as changed on this device just now.
  e.updatedAt = DateTime::now();
  e.syncState = SyncState::pending;
  return e;
}

UserPreferences PreferencesEntityLocalMapper::toRemote(const PreferencesEntity &e) {
  UserPreferences p;
  preferencesFields(p, e, fromStored);
  return p;
}

} // namespace tavrin
