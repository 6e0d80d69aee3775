// Random identifiers.
#pragma once

#include <QString>

namespace tavrin {

// A random version-4 UUID in lower-case 8-4-4-4-12 form.
QString uuidV4();

} // namespace tavrin
