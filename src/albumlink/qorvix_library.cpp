#include "albumlink/qorvix_library.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace marlo::albumlink {

namespace {

std::mutex GPathLock;
QString GLibraryPath;

QStringList Candidates() {
  QStringList paths;
  {
    std::lock_guard guard(GPathLock);
    if (!GLibraryPath.isEmpty()) return {GLibraryPath};
  }
  const QString fromEnvironment = qEnvironmentVariable("MARLO_QORVIX_LIBRARY");
  if (!fromEnvironment.isEmpty()) return {fromEnvironment};
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/libQorvix.so");
    if (QFileInfo::exists(beside)) paths << beside;
  }
  paths << QStringLiteral("Qorvix");
  return paths;
}

}  // namespace

TQorvixLibrary& TQorvixLibrary::Instance() {
  static TQorvixLibrary instance;
  return instance;
}

bool TQorvixLibrary::Load() {
  std::lock_guard guard(FLock);
  if (FLoaded) return true;
  for (const QString& path : Candidates()) {
    // Never unloaded (see the class comment), so the object may go.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
      FError = library.errorString();
      continue;
    }
    const auto bind = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
      return function != nullptr;
    };
    if (bind(CreateKoujiInfoXml, "CreateKoujiInfoXml") &&
        bind(CreateBksInfoXml, "CreateBksInfoXml") && bind(AlbumExists, "AlbumExists") &&
        bind(RegistAlbum, "RegistAlbum") && bind(BootTesmKouji, "BootTesmKouji") &&
        bind(BootTesmBookShelf, "BootTesmBookShelf")) {
      FLoaded = true;
      FError.clear();
      return true;
    }
    FError = QStringLiteral("%1 lacks an export of the album bridge.").arg(path);
  }
  return false;
}

bool TQorvixLibrary::Loaded() const {
  std::lock_guard guard(FLock);
  return FLoaded;
}

QString TQorvixLibrary::ErrorText() const {
  std::lock_guard guard(FLock);
  return FError;
}

void TQorvixLibrary::SetLibraryPath(const QString& path) {
  std::lock_guard guard(GPathLock);
  GLibraryPath = path;
}

}  // namespace marlo::albumlink
