#pragma once

#include "engine/folder.h"

namespace marlo::engine {

// The root of one disk volume (its mount point here). Remembers the volume's drive type, serial
// and name, so that a removable card is recognised when it comes back and a different volume at
// the same place is not taken for it. Owned by the folder tree list.
class TFolderRoot : public TFolder {
 public:
  static constexpr uint32_t kStreamMarker = 0xC08BF002;

  // The record's root path becomes the name and path.
  explicit TFolderRoot(const core::TDriveInfoRec& volume);

  QString ClassName() const override { return QStringLiteral("TFolderRoot"); }
  int FolderKind() const override { return fkVolumeRoot; }
  // "<volume name> (<root>)".
  QString GetDisplayName() const override;
  int32_t DriveType() const override;
  bool IsCDROM() const override;
  int32_t VolumeSerial() const override;
  QString RootPath() const override { return Name(); }
  QString VolumeName() const override;
  void GetVolumeRecord(core::TDriveInfoRec& record) const override;
  void WriteTo(core::TStream& file, core::TStream& buffer, int32_t& itemCounter) const override;
  // False for a wrong marker or damaged data (the load is abandoned); never raises for bad data.
  bool ReadFrom(core::TStream& stream) override;
  bool IsDeleted() const override;
  int Delete() override;

 private:
  int32_t FVolumeSerial = 0;
  int32_t FDriveType = 0;
  QString FVolumeName;
  bool FDeleted = false;
};

}  // namespace marlo::engine
