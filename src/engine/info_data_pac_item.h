#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "core/stream.h"

namespace marlo::engine {

class TCatalogItem;
class TFolder;

// One record of a folder's information pack "OxnaInfoPac.oip", the per-folder file in which the
// maker's earlier product kept each photo's corrections, orientation and texts. Read only; this
// program never writes packs. A plain value; one thread at a time.
class TInfoDataPacItem {
 public:
  static constexpr char kFileName[] = "OxnaInfoPac.oip";
  static constexpr char kSignature[] = "OxnaInfoDataPac_";  // 16 bytes at the file's start
  static constexpr int kRecordCountOffset = 24;
  static constexpr uint16_t kValueVersion = 0xF002;  // records from this version carry the value

  // Reads one record at the stream's position. A record that does not begin with "oiph" or is
  // cut short raises core::EReadError; strings are read only as far as their bytes exist.
  void ReadFrom(core::TStream& stream);
  // Stores the record's facts in the photo (under the photo's lock): correction record,
  // orientation, photographer, the additional text (as the photo's copied name), comment, and the
  // 16-bit value (as the photo's pack position) when the record has one.
  void ApplyTo(TCatalogItem* photo) const;

  const QString& FileName() const { return FFileName; }
  const std::array<uint8_t, 28>& Correction() const { return FCorrection; }
  uint8_t Turn() const { return FTurn; }
  uint8_t FirstFlip() const { return FFirstFlip; }
  uint8_t SecondFlip() const { return FSecondFlip; }
  const QString& Photographer() const { return FPhotographer; }
  const QString& AdditionalText() const { return FAdditionalText; }
  const QString& Comment() const { return FComment; }
  bool HasValue() const { return FHasValue; }
  int16_t Value() const { return FValue; }

 private:
  QString FFileName;
  std::array<uint8_t, 28> FCorrection{};
  uint8_t FTurn = 0;
  uint8_t FFirstFlip = 0;
  uint8_t FSecondFlip = 0;
  QString FPhotographer;
  QString FAdditionalText;
  QString FComment;
  bool FHasValue = false;
  int16_t FValue = -1;
};

// Applies the information pack of the folder (when it has one) to the photos whose names match a
// record; returns the number of records applied. Every error is swallowed: a damaged pack stops
// the import where the damage starts, keeping what was applied before. The folder-scan seam
// (InstallInfoDataPacImporter) calls the first form on the worker that lists the folder.
void ImportInfoDataPac(const std::vector<TCatalogItem*>& photos, TFolder* folder);
int ImportInfoDataPacFrom(const std::vector<TCatalogItem*>& photos, const QString& folderPath);

}  // namespace marlo::engine
