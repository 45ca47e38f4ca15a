/*
 * Finds the bridge library and binds its six exports into the function-pointer members of one
 * shared TQorvixLibrary. Load walks the list from Paths: a test instance's own list, else the path
 * set by SetLibraryPath, else the environment variable, else the existing CandidatePaths plus a
 * bare library name. The first file that loads and exports all six functions wins. FLock guards
 * the loaded flag and the error text; GPathLock guards the shared path.
 */
#include "albumlink/qorvix_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include "core/log_file.h"

namespace marlo::albumlink {

namespace {

#ifdef _WIN32
const char* const kLibraryFile = "Qorvix.dll";
#else
const char* const kLibraryFile = "libQorvix.so";
#endif

// Shared by every instance; an empty path means none was set.
std::mutex GPathLock;
QString GLibraryPath;

}  // namespace

TQorvixLibrary& TQorvixLibrary::Instance() {
  static TQorvixLibrary instance;
  return instance;
}

// Paths are cleaned and de-duplicated in order; with an empty programFolder only the compile-time
// paths are left.
QStringList TQorvixLibrary::CandidatePaths(const QString& programFolder) {
  QStringList paths;
  const auto add = [&paths](const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!clean.isEmpty() && !paths.contains(clean)) paths << clean;
  };
  if (!programFolder.isEmpty()) {
    const QString file = QLatin1String(kLibraryFile);
    add(programFolder + QLatin1Char('/') + file);
    add(programFolder + QStringLiteral("/../bridge/") + file);
    add(programFolder + QStringLiteral("/../") + file);
  }
#ifdef MARLO_QORVIX_BUILT_PATH
  add(QStringLiteral(MARLO_QORVIX_BUILT_PATH));
#endif
#ifdef MARLO_QORVIX_INSTALLED_PATH
  add(QStringLiteral(MARLO_QORVIX_INSTALLED_PATH));
#endif
  return paths;
}

QStringList TQorvixLibrary::Paths() const {
  if (FOwnPaths) return FPaths;
  {
    std::lock_guard guard(GPathLock);
    // A set path, like an environment value below, is the only candidate: nothing else is tried
    // when it fails.
    if (!GLibraryPath.isEmpty()) return {GLibraryPath};
  }
  const QString fromEnvironment = qEnvironmentVariable("MARLO_QORVIX_LIBRARY");
  if (!fromEnvironment.isEmpty()) return {fromEnvironment};
  QStringList paths;
  for (const QString& path : CandidatePaths(
           QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString()))
    if (QFileInfo::exists(path)) paths << path;
  // The system's search path last; its message says where it looked.
  paths << QStringLiteral("Qorvix");
  return paths;
}

bool TQorvixLibrary::Load() {
  // The lock is held through the whole search, so a second caller waits and then returns true from
  // FLoaded.
  std::lock_guard guard(FLock);
  if (FLoaded) return true;
  QStringList reasons;
  for (const QString& path : Paths()) {
    // Never unloaded (see the class comment), so the object may go.
    QLibrary library(path);
    // Resolves every symbol at load time, so an unresolved dependency fails here with the loader's
    // message rather than at a later call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
      // The loader's own reason (dlerror), e.g. a missing dependency or a foreign format.
      reasons << library.errorString();
      continue;
    }
    // Casts the resolved address to the member's own pointer type and reports whether the export
    // exists.
    const auto bind = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
      return function != nullptr;
    };
    // && stops at the first missing export; the loop then goes on to the next path.
    if (bind(CreateKoujiInfoXml, "CreateKoujiInfoXml") &&
        bind(CreateBksInfoXml, "CreateBksInfoXml") && bind(AlbumExists, "AlbumExists") &&
        bind(RegistAlbum, "RegistAlbum") && bind(BootTesmKouji, "BootTesmKouji") &&
        bind(BootTesmBookShelf, "BootTesmBookShelf")) {
      FLoaded = true;
      FError.clear();
      return true;
    }
    reasons << QStringLiteral("%1 lacks an export of the album bridge. (%2)")
                   .arg(library.fileName(), library.errorString());
  }
  // FError keeps the last failure until a later successful Load clears it.
  FError = reasons.join(QStringLiteral("\n"));
  core::WriteLogTagged(QStringLiteral("TQorvixLibrary"),
                       QStringLiteral("load failed : %1").arg(reasons.join(QStringLiteral(" / "))));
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

void TQorvixLibrary::Require() {
  if (Load()) return;
  throw ELoadError(
      QStringLiteral("テスマロNovaとの連携ライブラリ Qorvix を読み込めませんでした。\r\n%1")
          .arg(ErrorText()));
}

void TQorvixLibrary::SetLibraryPath(const QString& path) {
  std::lock_guard guard(GPathLock);
  GLibraryPath = path;
}

}  // namespace marlo::albumlink
