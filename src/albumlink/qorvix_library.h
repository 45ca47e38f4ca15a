#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

#include "platform/exception.h"
#include "qorvix.h"

namespace marlo::albumlink {

// The bridge library Qorvix, bound by the names of its six exports when first needed. One
// process-wide instance; Load() is thread-safe and the bound functions stay valid until the
// process ends (the library is never unloaded: its worker may still be winding down).
//
// The library is looked for in this order: the path set with SetLibraryPath, the environment
// variable MARLO_QORVIX_LIBRARY, then CandidatePaths of the program's folder, then the system's
// library search path.
class TQorvixLibrary {
 public:
  MARLO_DECLARE_EXCEPTION(ELoadError, ENorkaException);

  static TQorvixLibrary& Instance();
  // An instance of its own that tries exactly these paths (tests).
  explicit TQorvixLibrary(const QStringList& paths) : FPaths(paths), FOwnPaths(true) {}

  // Binds the exports; true when all six were found. A failed load is tried again next time;
  // each failure writes every path tried with the loader's reason to the log.
  bool Load();
  bool Loaded() const;
  // The reason of the last failed load: each path tried with the loader's own message.
  QString ErrorText() const;
  // Load, else ELoadError with the message the user sees (it carries ErrorText).
  void Require();
  // Must be called before the first Load (program start-up or a test).
  static void SetLibraryPath(const QString& path);

  // Where the library may lie for a program in programFolder: beside it, where this build put
  // it (the build tree's bridge folder), and where an installation puts it (the library folder
  // above the program's own folder, and the configured installation's library folder).
  static QStringList CandidatePaths(const QString& programFolder);

  TCreateKoujiInfoXmlFunc CreateKoujiInfoXml = nullptr;
  TCreateBksInfoXmlFunc CreateBksInfoXml = nullptr;
  TAlbumExistsFunc AlbumExists = nullptr;
  TRegistAlbumFunc RegistAlbum = nullptr;
  TBootTesmKoujiFunc BootTesmKouji = nullptr;
  TBootTesmBookShelfFunc BootTesmBookShelf = nullptr;

 private:
  TQorvixLibrary() = default;
  QStringList Paths() const;
  mutable std::mutex FLock;
  QStringList FPaths;
  bool FOwnPaths = false;
  bool FLoaded = false;
  QString FError;
};

}  // namespace marlo::albumlink
