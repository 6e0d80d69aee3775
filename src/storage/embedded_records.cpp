/*
 * Pairs each property of the records embedded in database rows with its stored name. Every
 * fields() returns a view of a static table that is built on the first call and lives until the
 * program ends, so callers may keep the span. The tables build on each other through the member
 * types: a measurement holds parts, and a part holds points and segments with tables of their own.
 * A property added to one of these structs needs an entry here, at its place in name order.
 */
#include "storage/embedded_records.h"

namespace tavrin {

using stored::field;
using stored::Field;
using stored::requiredField;

// Properties are listed in stored order (sorted by name).

std::span<const Field<PointEmb>> PointEmb::fields() {
  // The member is a template argument, so an entry is bound to it at compile time; the string is
  // the stored name and does not follow a rename of the member. The table must be static because a
  // span does not own what it points at.
  static const Field<PointEmb> f[] = {field<&PointEmb::dx>("dx"), field<&PointEmb::dy>("dy")};
  return f;
}

// The order here is independent of the struct: type is declared first there but comes last here.
std::span<const Field<MeasurementSegmentEmb>> MeasurementSegmentEmb::fields() {
  using S = MeasurementSegmentEmb;
  static const Field<S> f[] = {field<&S::controlPoint>("controlPoint"),
                               field<&S::endIndex>("endIndex"), field<&S::startIndex>("startIndex"),
                               field<&S::type>("type")};
  return f;
}

// points and segments are lists of embedded records, described by the tables of PointEmb and
// MeasurementSegmentEmb. A segment's startIndex and endIndex are stored as plain numbers.
std::span<const Field<MeasurementPartEmb>> MeasurementPartEmb::fields() {
  using P = MeasurementPartEmb;
  static const Field<P> f[] = {field<&P::id>("id"),
                               field<&P::metric>("metric"),
                               field<&P::name>("name"),
                               field<&P::points>("points"),
                               field<&P::relation>("relation"),
                               field<&P::segments>("segments")};
  return f;
}

// Colours, font size and background opacity are optional in the struct, so an unset value stays
// distinct from a 0, which as an ARGB colour would be fully transparent.
std::span<const Field<MeasurementLabelConfigEmb>> MeasurementLabelConfigEmb::fields() {
  using L = MeasurementLabelConfigEmb;
  static const Field<L> f[] = {field<&L::backgroundColor>("backgroundColor"),
                               field<&L::backgroundOpacity>("backgroundOpacity"),
                               field<&L::borderColor>("borderColor"),
                               field<&L::fontSize>("fontSize"),
                               field<&L::hidePerimeter>("hidePerimeter"),
                               field<&L::position>("position"),
                               field<&L::scale>("scale"),
                               field<&L::show>("show"),
                               field<&L::textColor>("textColor")};
  return f;
}

// Unlike the label settings, the colours here have defaults and only position is optional. They
// are held as int64_t because an opaque ARGB value exceeds a signed 32-bit integer: 0xFF000000 is
// 4278190080, above 2147483647.
std::span<const Field<MeasurementNoteConfigEmb>> MeasurementNoteConfigEmb::fields() {
  using N = MeasurementNoteConfigEmb;
  static const Field<N> f[] = {field<&N::backgroundColor>("backgroundColor"),
                               field<&N::backgroundOpacity>("backgroundOpacity"),
                               field<&N::content>("content"),
                               field<&N::fontSize>("fontSize"),
                               field<&N::height>("height"),
                               field<&N::position>("position"),
                               field<&N::showBackground>("showBackground"),
                               field<&N::showContent>("showContent"),
                               field<&N::textAlign>("textAlign"),
                               field<&N::textColor>("textColor"),
                               field<&N::textOpacity>("textOpacity"),
                               field<&N::textSizePreset>("textSizePreset"),
                               field<&N::width>("width")};
  return f;
}

// The same properties appear in the ScaleEntity table, which adds pageId and syncState. A change
// to what a scale stores usually concerns both tables.
std::span<const Field<ScaleEmb>> ScaleEmb::fields() {
  using S = ScaleEmb;
  static const Field<S> f[] = {field<&S::feet>("feet"),
                               field<&S::fraction>("fraction"),
                               field<&S::fractionValue>("fractionValue"),
                               field<&S::horizontalFactor>("horizontalFactor"),
                               field<&S::inch>("inch"),
                               field<&S::points>("points"),
                               field<&S::uniformFactor>("uniformFactor"),
                               field<&S::unit>("unit"),
                               field<&S::verticalFactor>("verticalFactor")};
  return f;
}

// The member named encoded is left out on purpose of the format: it holds the measurement's own
// JSON, so listing it would store that JSON inside itself. Where one name begins another, the
// shorter comes first, as with label before labelConfig and fillColor before fillColorOpacity.
std::span<const Field<MeasurementEmb>> MeasurementEmb::fields() {
  using M = MeasurementEmb;
  static const Field<M> f[] = {field<&M::area>("area"),
                               field<&M::counterDotRadius>("counterDotRadius"),
                               field<&M::fileId>("fileId"),
                               field<&M::fillColor>("fillColor"),
                               field<&M::fillColorOpacity>("fillColorOpacity"),
                               field<&M::label>("label"),
                               field<&M::labelConfig>("labelConfig"),
                               field<&M::lastServerEditedAt>("lastServerEditedAt"),
                               field<&M::linearDistance>("linearDistance"),
                               field<&M::measurementType>("measurementType"),
                               field<&M::noteConfig>("noteConfig"),
                               field<&M::outlineColor>("outlineColor"),
                               field<&M::outlineWidth>("outlineWidth"),
                               field<&M::parentUid>("parentUid"),
                               field<&M::parts>("parts"),
                               field<&M::pointCount>("pointCount"),
                               field<&M::points>("points"),
                               field<&M::precision>("precision"),
                               field<&M::relation>("relation"),
                               field<&M::segments>("segments"),
                               field<&M::uid>("uid"),
                               field<&M::unit>("unit"),
                               field<&M::version>("version")};
  return f;
}

// measurementUid is the one required property, since it is the key of the entry and its struct
// member has no default. The attached items are one JSON text, with their order kept in a separate
// list.
std::span<const Field<CalculatorEntryEmb>> CalculatorEntryEmb::fields() {
  using C = CalculatorEntryEmb;
  static const Field<C> f[] = {field<&C::attachedItemsJson>("attachedItemsJson"),
                               field<&C::attachedItemsOrder>("attachedItemsOrder"),
                               field<&C::cost>("cost"),
                               field<&C::hidden>("hidden"),
                               field<&C::isManual>("isManual"),
                               field<&C::markup>("markup"),
                               requiredField<&C::measurementUid>("measurementUid"),
                               field<&C::name>("name"),
                               field<&C::qty>("qty"),
                               field<&C::unit>("unit")};
  return f;
}

// uid and name are required; their struct members have no default, while localPath and serverPath
// start as empty texts. pdfPageIndex is optional, so an index of 0 differs from having none. scale
// nests the ScaleEmb table.
std::span<const Field<PagePreviewEmb>> PagePreviewEmb::fields() {
  using P = PagePreviewEmb;
  static const Field<P> f[] = {field<&P::createdAt>("createdAt"),
                               field<&P::localPath>("localPath"),
                               field<&P::measurementsCount>("measurementsCount"),
                               requiredField<&P::name>("name"),
                               field<&P::pdfPageIndex>("pdfPageIndex"),
                               field<&P::scale>("scale"),
                               field<&P::serverPath>("serverPath"),
                               requiredField<&P::uid>("uid")};
  return f;
}

} // namespace tavrin
