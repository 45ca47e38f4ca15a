/*
 * Implements the root of one disk volume on top of the plain folder. The drive type, serial and
 * volume name are kept under the folder's lock. They are written behind a marker ahead of the
 * plain folder data and read back in that same order, before the folder part. Delete sets the
 * deleted flag before the folder's own deletion runs.
 */
#include "engine/folder_root.h"

#include "engine/item_stream_io.h"
#include "engine/text_format.h"

namespace marlo::engine {

TFolderRoot::TFolderRoot(const core::TDriveInfoRec& volume)
    : TFolder(volume.RootPath),
      FVolumeSerial(volume.VolumeSerial),
      FDriveType(volume.DriveType),
      FVolumeName(volume.VolumeName) {}

QString TFolderRoot::GetDisplayName() const {
  return FormatText(QStringLiteral("%s (%s)"), {VolumeName(), Name()});
}

int32_t TFolderRoot::DriveType() const {
  std::lock_guard guard(FLock);
  return FDriveType;
}

bool TFolderRoot::IsCDROM() const {
  return DriveType() == core::DRIVE_CDROM;
}

int32_t TFolderRoot::VolumeSerial() const {
  std::lock_guard guard(FLock);
  return FVolumeSerial;
}

QString TFolderRoot::VolumeName() const {
  std::lock_guard guard(FLock);
  return FVolumeName;
}

void TFolderRoot::GetVolumeRecord(core::TDriveInfoRec& record) const {
  std::lock_guard guard(FLock);
  record.DriveType = FDriveType;
  record.VolumeSerial = FVolumeSerial;
  record.VolumeName = FVolumeName;
  // Name takes only its own leaf lock, so it may be called while FLock is held.
  record.RootPath = Name();
}

void TFolderRoot::WriteTo(core::TStream& file, core::TStream& buffer, int32_t& itemCounter) const {
  WriteValue<uint32_t>(buffer, kStreamMarker);
  WriteValue<int32_t>(buffer, VolumeSerial());
  WriteValue<int32_t>(buffer, DriveType());
  WriteStreamString(buffer, VolumeName());
  TFolder::WriteTo(file, buffer, itemCounter);
}

bool TFolderRoot::ReadFrom(core::TStream& stream) {
  try {
    if (ReadValue<uint32_t>(stream) != kStreamMarker) return false;
    const int32_t serial = ReadValue<int32_t>(stream);
    const int32_t driveType = ReadValue<int32_t>(stream);
    const QString volumeName = ReadStreamString(stream);
    // The values go into locals first, so a read that fails part way leaves the stored volume
    // fields unchanged.
    std::lock_guard guard(FLock);
    FVolumeSerial = serial;
    FDriveType = driveType;
    FVolumeName = volumeName;
  } catch (const ENorkaException&) {
    return false;
  }
  const bool complete = TFolder::ReadFrom(stream);
  // Runs whether or not the folder part was read completely.
  UpdatePath();
  return complete;
}

bool TFolderRoot::IsDeleted() const {
  std::lock_guard guard(FLock);
  return FDeleted;
}

int TFolderRoot::Delete() {
  {
    // IsDeleted already answers true by the time the base Delete sends futDeleted.
    std::lock_guard guard(FLock);
    FDeleted = true;
  }
  return TFolder::Delete();
}

}  // namespace marlo::engine
