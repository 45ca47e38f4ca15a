#pragma once

#include <QString>
#include <QStringList>

#include "platform/exception.h"

namespace marlo::albumlink {

// The older edition's album-builder program "TesmAlbumBuilder.exe", which creates albums in the
// edition's data folder and takes photos into an album folder. Class-level operations; any
// thread (the registration worker). The program runs without a window, gets its arguments as a
// list (never through a shell), and is waited for without limit.
class TMMAlbumBuilder {
 public:
  MARLO_DECLARE_EXCEPTION(EInnerError, ENorkaException);

  // Creates an album: "-makeAlbumRoot <data folder> -makeAlbumName <name>". Returns the
  // program's exit code, -1 when it is missing or cannot be started.
  static int MakeAlbum(const QString& dataFolder, const QString& albumName);
  // Takes the named files of the album folder into the album: the names go to a private
  // temporary list file (one line, comma-separated, no line break; made new with a random end
  // after NextListFileName, for this user only), then "-addPhotoAlbumRoot <album folder>
  // -addPhotoCsv <list file>"; the list file is deleted afterwards. Exit code as MakeAlbum.
  static int AddPhotos(const QString& albumFolder, const QStringList& fileNames);

  // The program beside this program's executable, unless set otherwise (tests).
  static QString BuilderPath();
  static void SetBuilderPath(const QString& path);
  // "MMATemp_<yyyymmddhhnnss.zzz><serial of three digits>" in the user's temporary folder: the
  // start of a list file's name; the serial starts at 1 again whenever the time text changes.
  static QString NextListFileName();

 private:
  static int Run(const QStringList& arguments);
};

}  // namespace marlo::albumlink
