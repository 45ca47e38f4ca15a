#include "platform/trash.h"

#include <QFile>

namespace marlo::platform {

bool MoveToTrash(const QString& path, QString* pathInTrash) {
  if (path.isEmpty()) return false;
  QString where;
  const bool ok = QFile::moveToTrash(path, &where);
  if (ok && pathInTrash != nullptr) *pathInTrash = where;
  return ok;
}

}  // namespace marlo::platform
