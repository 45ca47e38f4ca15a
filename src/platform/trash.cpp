#include "platform/trash.h"

#include <QFile>

namespace marlo::platform {

bool MoveToTrash(const QString& path, QString* pathInTrash) {
  if (path.isEmpty()) return false;
  QString where;
  bool ok = QFile::moveToTrash(path, &where);
#ifdef _WIN32
  // Qt goes through the shell's COM file operation, which not every Win32 implementation offers;
  // the shell's older call then does the same, without telling where the entry went.
  if (!ok && MoveToTrashNative(path.toUtf8())) {
    ok = true;
    where.clear();
  }
#endif
  if (ok && pathInTrash != nullptr) *pathInTrash = where;
  return ok;
}

}  // namespace marlo::platform
