#include "support/uuid.h"

#include <QUuid>

namespace tavrin {

QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace tavrin
