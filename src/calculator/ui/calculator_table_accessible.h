// The pricing table as assistive technology reads it: every cell with a name, a role and its
// value; editable cells open their editor on a press and take a value set from outside; a cell's
// own widget (an open editor, the wall-height field, the mode switch) sits under its cell, and
// each page band carries its "New Input" button.
#pragma once

namespace tavrin {

// Lets CalculatorTable answer with the interface above; once is enough, more does nothing.
void installCalculatorTableAccessible();

} // namespace tavrin
