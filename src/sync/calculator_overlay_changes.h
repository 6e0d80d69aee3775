// What a device changed in a page's calculator document since the copy it started from, and how
// those changes land on another copy of it: row by row and field by field, so that edits of other
// rows and fields made elsewhere meanwhile survive, as measurements merge one by one.
#pragma once

#include "support/json_map.h"

namespace tavrin {

// One device's unsent edits of a calculator document, both sides in the document's map form
// ({"entries": row id to the row's map, "rowOrder": the ids}): the copy its first unsent edit
// started from, and the document as the device has it now.
struct OverlayChanges {
  Map base;
  Map current;
};

// `target` (the same form; other keys are kept) with the changes laid over it:
// - a row removed here is removed;
// - a field changed here takes this device's value, the other fields stay as `target` has them;
// - a row created here is created, or merged field by field with one created elsewhere meanwhile;
// - an edit of a row that `target` no longer holds is dropped: it was removed elsewhere;
// - an order changed here wins, less the ids taken out of `target`'s since the copy it started
//   from, followed by the ids of `target` it never knew of; an order not changed here stays as
//   `target` has it.
// `defaultRow` is the map form of a row without values (what a created row is compared with).
Map withOverlayChanges(const Map &target, const OverlayChanges &changes, const Map &defaultRow);

// The copy new edits (`current`) are measured from when they join edits already on their way to
// the cloud (`sending`, started from `base`): whether those land or not, every row and field in
// which `current` differs from either is sent again, a row taken out since included.
Map baseBesideSending(const Map &base, const Map &sending, const Map &current);

} // namespace tavrin
