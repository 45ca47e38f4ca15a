#pragma once

#include <QString>
#include <cstdint>

#include "core/stream.h"
#include "imaging/ifd_item.h"
#include "platform/exception.h"

namespace marlo::imaging {

// Error of the project marker classes; the message names the class and operation that failed.
MARLO_DECLARE_EXCEPTION(EQendcIFDError, ENorkaException);

// The 8-byte identifier that opens a project marker segment.
inline constexpr char QendcMarkerIdentifier[8] = {'N', 'O', 'R', 'K', 'A', '-', 'C', '\0'};
// Largest TIFF block a marker segment can carry (its length field holds block size + 10).
inline constexpr int64_t MaxQendcBlockSize = 65279;

// Common base of the project marker classes: a directory of the editable model whose entries
// this program keeps as they are. One thread at a time.
class TQendcIFDItem : public TIFDItem {
 public:
  virtual QString ClassName() const { return QStringLiteral("TQendcIFDItem"); }
};

// A directory framed by its TIFF header. New items are little-endian; a loaded one keeps the
// byte order it was read with.
class TQendcTiffItem : public TQendcIFDItem {
 public:
  QString ClassName() const override { return QStringLiteral("TQendcTiffItem"); }
  // Reads a TIFF block at the stream position. Raises EQendcIFDError for a header that is not
  // TIFF; errors of the directory reader (EExifAbort) pass through. Nothing without a stream.
  virtual void LoadFromStream(core::TStream* stream);
  // Appends the TIFF block at the stream position (which must be the end of the stream).
  virtual void SaveToStream(core::TMemoryStream* stream);
  // Directory size + 8 for the header.
  uint32_t GetSize() override;

 protected:
  // Reads the block at the stream position; blockSize 8 (or -1 with the directory offset at the
  // end of the stream) is a marker without entries.
  void LoadBlock(core::TStream& stream, int64_t blockSize);
};

// The whole APP6 segment of a JPEG that carries the project facts of a photo.
class TQendcAppMarkerItem : public TQendcTiffItem {
 public:
  QString ClassName() const override { return QStringLiteral("TQendcAppMarkerItem"); }
  // Reads a segment whose marker starts at the stream position; raises EQendcIFDError when it
  // is not a project marker.
  void LoadFromStream(core::TStream* stream) override;
  // Appends the complete segment, or nothing when the block would not fit in one segment.
  void SaveToStream(core::TMemoryStream* stream) override;
  // TIFF block size + 8 for the identifier.
  uint32_t GetSize() override;

  // Finds and reads the marker of a JPEG file (the first APP6 segment before the image data).
  // False when the file is missing or has no marker; errors of the directory reader and a file
  // that cannot be opened raise.
  bool LoadFromFile(const QString& path);
  // Writes the JPEG at sourcePath with this marker spliced in to destinationPath (which may be
  // the same file): earlier markers of ours are dropped, the new one takes the place of the
  // first APP6 segment or, without one, follows the last APPn segment; other APP6 segments are
  // kept. The new file is built in memory and replaces the destination atomically. False when
  // the source does not exist; a source that is not a JPEG (EExifAbort) and write errors raise.
  bool SaveToFile(const QString& sourcePath, const QString& destinationPath);
  // The splice of SaveToFile: appends the JPEG in source with this marker spliced in to out.
  // Raises EExifAbort when source is not a JPEG.
  void SpliceInto(core::TStream& source, core::TMemoryStream& out);
};

}  // namespace marlo::imaging
