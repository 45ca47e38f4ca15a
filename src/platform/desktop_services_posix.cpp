// The POSIX side of desktop_services.h: the desktop's opener.
#include "platform/desktop_services.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace marlo::platform {

namespace {

bool StartOpener(const QString& target) {
  if (target.isEmpty() || !QFileInfo::exists(target)) return false;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  // An argument list, never a shell: the path cannot change what is run.
  return QProcess::startDetached(opener, {target});
}

}  // namespace

bool TDesktopServices::OpenFolder(QObject* owner, const QString& folder) {
  return StartOpener(folder);
}

bool TDesktopServices::OpenFile(QObject* owner, const QString& file) {
  return StartOpener(file);
}

bool TDesktopServices::ShowProperties(QObject* owner, const QString& file) {
  return false;
}

}  // namespace marlo::platform
