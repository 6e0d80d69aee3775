#include "storage/record_mappers.h"

#include <cmath>

namespace tavrin {

namespace {

// --- values shared by both stores

std::optional<int64_t> argbOf(const std::optional<QColor> &color) {
  if (!color)
    return std::nullopt;
  return static_cast<int64_t>(color->rgba());
}

int64_t argbOf(const QColor &color) { return static_cast<int64_t>(color.rgba()); }

QColor colorOf(int64_t argb) { return QColor::fromRgba(static_cast<QRgb>(argb & 0xFFFFFFFF)); }

std::optional<QColor> colorOf(const std::optional<int64_t> &argb) {
  if (!argb)
    return std::nullopt;
  return colorOf(*argb);
}

PointEmb pointToEmb(const QPointF &p) { return {p.x(), p.y()}; }
QPointF embToPoint(const PointEmb &p) { return {p.dx, p.dy}; }

std::optional<PointEmb> pointToEmb(const std::optional<QPointF> &p) {
  return p ? std::optional(pointToEmb(*p)) : std::nullopt;
}
std::optional<QPointF> embToPoint(const std::optional<PointEmb> &p) {
  return p ? std::optional(embToPoint(*p)) : std::nullopt;
}

std::vector<PointEmb> pointsToEmb(const std::vector<QPointF> &points) {
  std::vector<PointEmb> out;
  out.reserve(points.size());
  for (const QPointF &p : points)
    out.push_back(pointToEmb(p));
  return out;
}

std::vector<QPointF> embToPoints(const std::vector<PointEmb> &points) {
  std::vector<QPointF> out;
  out.reserve(points.size());
  for (const PointEmb &p : points)
    out.push_back(embToPoint(p));
  return out;
}

MeasurementSegmentEmb segmentModelToEmb(const CanvasMeasurementSegment &s) {
  return {canvasMeasurementSegmentTypeName(s.type), s.startIndex, s.endIndex,
          pointToEmb(s.controlPoint)};
}

CanvasMeasurementSegment segmentEmbToModel(const MeasurementSegmentEmb &s) {
  CanvasMeasurementSegment segment;
  segment.type = canvasMeasurementSegmentTypeFromString(s.type);
  segment.startIndex = static_cast<int>(s.startIndex);
  segment.endIndex = static_cast<int>(s.endIndex);
  segment.controlPoint = embToPoint(s.controlPoint);
  return segment;
}

std::vector<MeasurementSegmentEmb> segmentsToEmb(const std::vector<CanvasMeasurementSegment> &s) {
  std::vector<MeasurementSegmentEmb> out;
  out.reserve(s.size());
  for (const auto &segment : s)
    out.push_back(segmentModelToEmb(segment));
  return out;
}

std::vector<CanvasMeasurementSegment> embToSegments(const std::vector<MeasurementSegmentEmb> &s) {
  std::vector<CanvasMeasurementSegment> out;
  out.reserve(s.size());
  for (const auto &segment : s)
    out.push_back(segmentEmbToModel(segment));
  return out;
}

MeasurementLabelConfigEmb labelConfigToEmb(const CanvasMeasurementLabelConfig &c) {
  MeasurementLabelConfigEmb e;
  e.show = c.show;
  e.position = pointToEmb(c.position);
  e.scale = c.scale;
  e.fontSize = c.fontSize;
  e.textColor = argbOf(c.textColor);
  e.backgroundColor = argbOf(c.backgroundColor);
  e.borderColor = argbOf(c.borderColor);
  e.backgroundOpacity = c.backgroundOpacity;
  e.hidePerimeter = c.hidePerimeter;
  return e;
}

CanvasMeasurementLabelConfig embToLabelConfig(const std::optional<MeasurementLabelConfigEmb> &e) {
  if (!e)
    return {};
  CanvasMeasurementLabelConfig c;
  c.show = e->show;
  c.position = embToPoint(e->position);
  c.scale = e->scale > 0 ? e->scale : 1.0; // NaN fails the test too
  c.fontSize = e->fontSize;
  c.textColor = colorOf(e->textColor);
  c.backgroundColor = colorOf(e->backgroundColor);
  c.borderColor = colorOf(e->borderColor);
  c.backgroundOpacity = e->backgroundOpacity;
  c.hidePerimeter = e->hidePerimeter;
  return c;
}

MeasurementNoteConfigEmb noteConfigToEmb(const CanvasMeasurementNoteConfig &c) {
  MeasurementNoteConfigEmb e;
  e.content = c.content;
  e.position = pointToEmb(c.position);
  e.width = c.size.width();
  e.height = c.size.height();
  e.backgroundColor = argbOf(c.backgroundColor);
  e.backgroundOpacity = c.backgroundOpacity;
  e.textColor = argbOf(c.textColor);
  e.textOpacity = c.textOpacity;
  e.fontSize = c.fontSize;
  e.textSizePreset = c.textSizePreset;
  e.textAlign = c.textAlign;
  e.showContent = c.showContent;
  e.showBackground = c.showBackground;
  return e;
}

// Unlike reading a note map: no minimum size, no clamping, no check of the preset or alignment.
CanvasMeasurementNoteConfig embToNoteConfig(const std::optional<MeasurementNoteConfigEmb> &e) {
  if (!e)
    return {};
  CanvasMeasurementNoteConfig c;
  c.content = e->content;
  c.position = embToPoint(e->position);
  c.size = QSizeF(e->width, e->height);
  c.backgroundColor = colorOf(e->backgroundColor);
  c.backgroundOpacity = e->backgroundOpacity;
  c.textColor = colorOf(e->textColor);
  c.textOpacity = e->textOpacity;
  c.fontSize = e->fontSize;
  c.textSizePreset = e->textSizePreset;
  c.textAlign = e->textAlign;
  c.showContent = e->showContent;
  c.showBackground = e->showBackground;
  return c;
}

MeasurementPartEmb partToEmb(const MeasurementPart &p) {
  MeasurementPartEmb e;
  e.id = p.id;
  e.relation = measurementRelationName(p.relation);
  e.points = pointsToEmb(p.points);
  e.segments = segmentsToEmb(p.segments);
  e.metric = p.metric;
  e.name = p.name;
  return e;
}

template <typename ReadRelation>
std::vector<MeasurementPart> embToParts(const std::vector<MeasurementPartEmb> &parts,
                                        const QString &ownerUid, ReadRelation readRelation) {
  std::vector<MeasurementPart> out;
  out.reserve(parts.size());
  for (const MeasurementPartEmb &e : parts) {
    MeasurementPart p;
    p.id = e.id;
    p.relation = readRelation(e.relation);
    p.points = embToPoints(e.points);
    p.segments = embToSegments(e.segments);
    p.metric = e.metric;
    p.name = e.name;
    out.push_back(std::move(p));
  }
  return partsWithStableIds(out, ownerUid);
}

std::vector<MeasurementPartEmb> partsToEmb(const std::vector<MeasurementPart> &parts) {
  std::vector<MeasurementPartEmb> out;
  out.reserve(parts.size());
  for (const auto &p : parts)
    out.push_back(partToEmb(p));
  return out;
}

std::optional<QString> unitName(const std::optional<MeasurementUnit> &unit) {
  return unit ? std::optional(measurementUnitName(*unit)) : std::nullopt;
}

// The fields both stores hold alike, from a measurement into a stored record.
template <typename Stored> void measurementToStored(const CanvasMeasurement &m, Stored &e) {
  e.uid = m.uid;
  e.label = m.label;
  e.parentUid = m.parentUid;
  e.relation = measurementRelationName(m.relation);
  e.parts = partsToEmb(m.parts);
  e.outlineColor = argbOf(m.outlineColor);
  e.fillColor = argbOf(m.fillColor);
  e.fillColorOpacity = m.fillColorOpacity;
  e.outlineWidth = m.outlineWidth;
  e.unit = unitName(m.unit);
  e.points = pointsToEmb(m.points);
  e.segments = segmentsToEmb(m.segments);
  e.pointCount = m.pointCount;
  e.area = m.area;
  e.linearDistance = m.linearDistance;
  e.precision = m.precision;
  e.counterDotRadius = m.counterDotRadius;
  e.labelConfig = labelConfigToEmb(m.labelConfig);
  e.noteConfig = noteConfigToEmb(m.noteConfig);
}

// The fields both stores hold alike, from a stored record into a measurement; the caller reads
// the enum texts by its store's rule.
template <typename Stored> CanvasMeasurement storedToMeasurement(const Stored &e) {
  CanvasMeasurement m;
  m.uid = e.uid;
  m.label = e.label;
  m.parentUid = e.parentUid;
  m.outlineColor = colorOf(e.outlineColor);
  m.fillColor = colorOf(e.fillColor);
  m.fillColorOpacity = e.fillColorOpacity;
  m.outlineWidth = e.outlineWidth;
  m.points = embToPoints(e.points);
  m.segments = embToSegments(e.segments);
  m.pointCount = static_cast<int>(e.pointCount);
  m.area = e.area;
  m.linearDistance = e.linearDistance;
  m.precision = e.precision;
  m.counterDotRadius = e.counterDotRadius;
  m.labelConfig = embToLabelConfig(e.labelConfig);
  m.noteConfig = embToNoteConfig(e.noteConfig);
  return m;
}

[[noreturn]] void unreadable(const char *property, const QString &text) {
  throw CorruptRecordError(std::string("MeasurementEntity.") + property + ": unknown value \"" +
                           text.toStdString() + "\"");
}

MeasurementRelation strictRelation(const QString &text, const char *property) {
  const auto relation = measurementRelationByName(text);
  if (!relation)
    unreadable(property, text);
  return *relation;
}

} // namespace

ScaleEmb ScaleMapper::toEmb(const Scale &s) {
  ScaleEmb e;
  e.feet = s.feet;
  e.inch = s.inch;
  e.fraction = s.fraction;
  e.fractionValue = s.fractionValue;
  e.uniformFactor = s.uniformFactor;
  e.horizontalFactor = s.horizontalFactor;
  e.verticalFactor = s.verticalFactor;
  e.points = pointsToEmb(s.points);
  e.unit = measurementUnitName(s.unit);
  return e;
}

Scale ScaleEmbMapper::toRemote(const ScaleEmb &e) {
  Scale s;
  s.feet = e.feet;
  s.inch = e.inch;
  s.fraction = e.fraction.value_or(QString());
  s.fractionValue = e.fractionValue;
  s.uniformFactor = e.uniformFactor;
  s.horizontalFactor = e.horizontalFactor;
  s.verticalFactor = e.verticalFactor;
  s.points = embToPoints(e.points);
  s.unit = measurementUnitFromString(e.unit);
  return s;
}

MeasurementEmb MeasMapper::toEmb(const CanvasMeasurement &m) {
  MeasurementEmb e;
  measurementToStored(m, e);
  e.fileId = m.fileId;
  e.measurementType = canvasMeasurmentTypeName(m.measurementType);
  e.version = m.version.value_or(0);
  e.lastServerEditedAt = m.lastServerEditedAt;
  return e;
}

CanvasMeasurement MeasEmbMapper::toRemote(const MeasurementEmb &e) {
  CanvasMeasurement m = storedToMeasurement(e);
  m.fileId = e.fileId;
  m.relation = parseRelation(e.relation);
  m.parts = embToParts(e.parts, e.uid, [](const QString &text) { return parseRelation(text); });
  m.measurementType = canvasOperationModeFromString(e.measurementType);
  m.unit = e.unit ? std::optional(measurementUnitFromString(*e.unit)) : std::nullopt;
  m.version = e.version;
  m.lastServerEditedAt = e.lastServerEditedAt;
  return m;
}

MeasurementEntity canvasToEntity(const CanvasMeasurement &m) {
  MeasurementEntity e;
  measurementToStored(m, e);
  e.pageId = m.fileId;
  e.measurementType = canvasOperationModeName(m.measurementType);
  return e;
}

CanvasMeasurement entityToCanvas(const MeasurementEntity &e) {
  stored::checkRequired(e, "MeasurementEntity");
  CanvasMeasurement m = storedToMeasurement(e);
  m.fileId = e.pageId;
  m.relation = strictRelation(e.relation, "relation");
  m.parts = embToParts(e.parts, e.uid,
                       [](const QString &text) { return strictRelation(text, "parts.relation"); });
  const auto type = canvasOperationModeByDisplayName(e.measurementType);
  if (!type)
    unreadable("measurementType", e.measurementType);
  m.measurementType = *type;
  if (e.unit) {
    const auto unit = measurementUnitByName(*e.unit);
    if (!unit)
      unreadable("unit", *e.unit);
    m.unit = unit;
  }
  return m;
}

PageEntity PageMapper::toEntity(const ProjectPage &page) {
  PageEntity e;
  e.uid = page.uid;
  e.projectUID = page.projectUID;
  e.name = page.name;
  e.localPath = page.localPath;
  e.serverPath = page.serverPath;
  e.sizeInBytes = page.sizeInBytes;
  e.measurementsCount = page.measurementsCount;
  e.createdAt = page.createdAt;
  e.lastEdited = page.lastEdited;
  e.pdfPageIndex = page.pdfPageIndex;
  e.pxPerPdfPoint = page.pxPerPdfPoint;
  e.pdfPageWidthPts = page.pdfPageWidthPts;
  e.pdfPageHeightPts = page.pdfPageHeightPts;
  e.lastServerEditedAt = page.lastServerEditedAt;
  e.pendingBaseVersion = page.pendingBaseVersion;
  e.type = projectFileTypeDisplayText(page.type);
  e.measurementSystem = measurementSystemName(page.measurementSystem);
  e.updatedAt = page.lastEdited;
  e.serverVersion = page.version;
  if (page.scale)
    e.scale = ScaleMapper::toEmb(*page.scale);
  e.measurements.reserve(page.measurements.size());
  for (const auto &m : page.measurements)
    e.measurements.push_back(MeasMapper::toEmb(m));
  for (const CalculatorEntry &entry : page.calculatorEntries) {
    CalculatorEntryEmb stored;
    stored.measurementUid = entry.measurementUid;
    stored.cost = entry.cost;
    stored.markup = entry.markup;
    e.calculatorEntries.push_back(std::move(stored));
  }
  e.syncState = SyncState::synced;
  return e;
}

ProjectPage PageEntityMapper::toRemote(const PageEntity &e) {
  stored::checkRequired(e, "PageEntity");
  ProjectPage page;
  page.uid = e.uid;
  page.projectUID = e.projectUID;
  page.name = e.name;
  page.localPath = e.localPath;
  page.serverPath = e.serverPath;
  page.sizeInBytes = e.sizeInBytes;
  page.measurementsCount = e.measurementsCount;
  page.createdAt = e.createdAt;
  page.lastEdited = e.lastEdited;
  page.pdfPageIndex = e.pdfPageIndex;
  page.pxPerPdfPoint = e.pxPerPdfPoint;
  page.pdfPageWidthPts = e.pdfPageWidthPts;
  page.pdfPageHeightPts = e.pdfPageHeightPts;
  page.lastServerEditedAt = e.lastServerEditedAt;
  page.pendingBaseVersion = e.pendingBaseVersion;
  page.type = projectFileTypeFromString(e.type);
  page.measurementSystem = measurementSystemFromString(e.measurementSystem);
  page.version = e.serverVersion;
  if (e.scale)
    page.scale = ScaleEmbMapper::toRemote(*e.scale);
  page.measurements.reserve(e.measurements.size());
  for (const auto &m : e.measurements)
    page.measurements.push_back(MeasEmbMapper::toRemote(m));
  for (const CalculatorEntryEmb &stored : e.calculatorEntries)
    page.calculatorEntries.push_back({stored.measurementUid, stored.cost, stored.markup});
  return page;
}

ProjectEntity ProjectMapper::toEntity(const Project &project) {
  ProjectEntity e;
  e.uid = project.uid;
  e.name = project.name;
  e.description = project.description;
  e.isDemo = project.isDemo;
  e.totalPages = project.totalPages;
  e.totalStorageSizeInBytes = project.totalStorageSizeInBytes;
  e.originalSourceUrl = project.originalSourceUrl;
  e.created = project.created;
  e.lastEdited = project.lastEdited;
  e.lastServerEditedAt = project.lastServerEditedAt;
  e.pendingBaseVersion = project.pendingBaseVersion;
  e.measurementSystem = measurementSystemName(project.measurementSystem);
  e.status = projectStatusDisplayText(project.status);
  e.updatedAt = project.lastEdited;
  e.serverVersion = project.version;
  const size_t previews = std::min<size_t>(project.pagesPreview.size(), 3);
  for (size_t i = 0; i < previews; ++i) {
    const ProjectPage &page = project.pagesPreview[i];
    PagePreviewEmb preview;
    preview.uid = page.uid;
    preview.name = page.name;
    preview.serverPath = page.serverPath;
    preview.localPath = page.localPath;
    preview.pdfPageIndex = page.pdfPageIndex;
    preview.createdAt = page.createdAt;
    preview.measurementsCount = page.measurementsCount;
    e.pagesPreview.push_back(std::move(preview));
  }
  e.syncState = SyncState::synced;
  return e;
}

Project ProjectEntityMapper::toRemote(const ProjectEntity &e, std::vector<ProjectPage> previews) {
  stored::checkRequired(e, "ProjectEntity");
  Project project;
  project.uid = e.uid;
  project.name = e.name;
  project.description = e.description;
  project.isDemo = e.isDemo;
  project.totalPages = e.totalPages;
  project.totalStorageSizeInBytes = e.totalStorageSizeInBytes;
  project.originalSourceUrl = e.originalSourceUrl;
  project.created = e.created;
  project.lastEdited = e.lastEdited;
  project.lastServerEditedAt = e.lastServerEditedAt;
  project.pendingBaseVersion = e.pendingBaseVersion;
  project.measurementSystem = measurementSystemFromString(e.measurementSystem);
  project.status = projectStatusFromString(e.status);
  project.version = e.serverVersion;
  project.pagesPreview = std::move(previews);
  return project;
}

PreferencesEntity PreferencesLocalMapper::toEntity(const UserPreferences &p, const QString &uid) {
  PreferencesEntity e;
  e.uid = uid;
  e.crosshairIndex = p.crosshairIndex;
  e.crosshairColorIndex = p.crosshairColorIndex;
  e.showGuidelines = p.showGuidelines;
  e.notificationsEnabled = p.notificationsEnabled;
  e.hapticsEnabled = p.hapticsEnabled;
  e.isLightTheme = p.isLightTheme;
  e.showFillAreaColor = p.showFillAreaColor;
  e.showMeasurementText = p.showMeasurementText;
  e.measurementSystem = measurementSystemName(p.measurementSystem);
  e.onboardingCompleted = p.onboardingCompleted;
  e.onboardingCurrentStep = p.onboardingCurrentStep;
  e.tutorialPromptSeen = p.tutorialPromptSeen;
  e.marketingConsent = p.marketingConsent;
  e.marketingConsentUpdatedAt = p.marketingConsentUpdatedAt;
  e.marketingConsentSource = p.marketingConsentSource;
  e.updatedAt = DateTime::now();
  e.syncState = SyncState::pending;
  return e;
}

UserPreferences PreferencesEntityLocalMapper::toRemote(const PreferencesEntity &e) {
  UserPreferences p;
  p.crosshairIndex = e.crosshairIndex;
  p.crosshairColorIndex = e.crosshairColorIndex;
  p.showGuidelines = e.showGuidelines;
  p.notificationsEnabled = e.notificationsEnabled;
  p.hapticsEnabled = e.hapticsEnabled;
  p.isLightTheme = e.isLightTheme;
  p.showFillAreaColor = e.showFillAreaColor;
  p.showMeasurementText = e.showMeasurementText;
  p.measurementSystem = measurementSystemFromString(e.measurementSystem);
  p.onboardingCompleted = e.onboardingCompleted;
  p.onboardingCurrentStep = e.onboardingCurrentStep;
  p.tutorialPromptSeen = e.tutorialPromptSeen;
  p.marketingConsent = e.marketingConsent;
  p.marketingConsentUpdatedAt = e.marketingConsentUpdatedAt;
  p.marketingConsentSource = e.marketingConsentSource;
  return p;
}

} // namespace tavrin
