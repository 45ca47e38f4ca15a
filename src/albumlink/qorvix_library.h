#pragma once

#include <QString>
#include <mutex>

#include "qorvix.h"

namespace marlo::albumlink {

// The bridge library Qorvix, bound by the names of its six exports when first needed. One
// process-wide instance; Load() is thread-safe and the bound functions stay valid until the
// process ends (the library is never unloaded: its worker may still be winding down).
//
// The library is looked for in this order: the path set with SetLibraryPath, the environment
// variable MARLO_QORVIX_LIBRARY, "libQorvix.so" beside the program, then the system's library
// search path.
class TQorvixLibrary {
 public:
  static TQorvixLibrary& Instance();

  // Binds the exports; true when all six were found. A failed load is tried again next time.
  bool Load();
  bool Loaded() const;
  // The reason of the last failed load.
  QString ErrorText() const;
  // Must be called before the first Load (program start-up or a test).
  static void SetLibraryPath(const QString& path);

  TCreateKoujiInfoXmlFunc CreateKoujiInfoXml = nullptr;
  TCreateBksInfoXmlFunc CreateBksInfoXml = nullptr;
  TAlbumExistsFunc AlbumExists = nullptr;
  TRegistAlbumFunc RegistAlbum = nullptr;
  TBootTesmKoujiFunc BootTesmKouji = nullptr;
  TBootTesmBookShelfFunc BootTesmBookShelf = nullptr;

 private:
  TQorvixLibrary() = default;
  mutable std::mutex FLock;
  bool FLoaded = false;
  QString FError;
};

}  // namespace marlo::albumlink
