/*
 * Reads a folder's information pack and copies matching records into photo records.
 * ImportInfoDataPacFrom reads the whole file into memory, checks its size and 16-byte signature,
 * and indexes the given photos in a sorted TCatalogList. It then reads the record count at
 * kRecordCountOffset and calls ReadFrom on each record in stream order, applying those whose file
 * name finds a photo. Records carry no length of their own, so each one must be read in full to
 * reach the next.
 */
#include "engine/info_data_pac_item.h"

#include <QByteArray>
#include <cstring>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/catalog_list.h"
#include "engine/folder.h"
#include "engine/image_cache_support.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

namespace {

// Packs hold a few hundred bytes per photo; anything far beyond that is not a pack.
constexpr int64_t kMaxPackBytes = 64LL * 1024 * 1024;

}  // namespace

// The trailing 16-bit value exists only from version kValueVersion on; older records get -1 and
// FHasValue false, so ApplyTo leaves the photo's pack position as it was.
void TInfoDataPacItem::ReadFrom(core::TStream& stream) {
  char marker[4];
  stream.ReadBuffer(marker, 4);
  if (std::memcmp(marker, "oiph", 4) != 0)
    throw core::EReadError(QStringLiteral("Information pack record marker missing"));
  const uint16_t version = ReadValue<uint16_t>(stream);
  FFileName = ReadStreamString(stream);
  stream.ReadBuffer(FCorrection.data(), static_cast<int64_t>(FCorrection.size()));
  FTurn = ReadValue<uint8_t>(stream);
  FFirstFlip = ReadValue<uint8_t>(stream);
  FSecondFlip = ReadValue<uint8_t>(stream);
  FPhotographer = ReadStreamString(stream);
  FAdditionalText = ReadStreamString(stream);
  FComment = ReadStreamString(stream);
  FHasValue = version >= kValueVersion;
  FValue = FHasValue ? ReadValue<int16_t>(stream) : int16_t(-1);
}

void TInfoDataPacItem::ApplyTo(TCatalogItem* photo) const {
  TPhotoLock lock(photo);
  photo->SetCorrection(FCorrection);
  photo->SetOrientation(TCatalogItem::BuildOrientation(FTurn, FFirstFlip != 0, FSecondFlip != 0));
  photo->SetPhotographer(FPhotographer);
  photo->SetCopiedName(FAdditionalText);
  photo->SetComment(FComment);
  if (FHasValue) photo->SetPackPosition(FValue);
}

int ImportInfoDataPacFrom(const std::vector<TCatalogItem*>& photos, const QString& folderPath) {
  if (photos.empty() || folderPath.isEmpty()) return 0;
  int applied = 0;
  try {
    const QString path =
        core::WithTrailingDelimiter(folderPath) + QString::fromLatin1(TInfoDataPacItem::kFileName);
    QByteArray bytes;
    {
      core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyNone);
      const int64_t size = file.Size();
      // The minimum of kRecordCountOffset + 4 (28 bytes) also keeps the 16-byte signature check
      // and the count read inside the data.
      if (size < TInfoDataPacItem::kRecordCountOffset + 4 || size > kMaxPackBytes) return 0;
      bytes.resize(static_cast<qsizetype>(size));
      file.ReadBuffer(bytes.data(), size);
    }
    if (std::memcmp(bytes.constData(), TInfoDataPacItem::kSignature, 16) != 0) return 0;
    core::TMemoryStream stream(std::move(bytes));
    TCatalogList index;
    for (TCatalogItem* photo : photos)
      if (photo != nullptr) index.Append(photo);
    index.Sort();
    stream.SetPosition(TInfoDataPacItem::kRecordCountOffset);
    const int32_t count = ReadValue<int32_t>(stream);
    TInfoDataPacItem item;
    // The count is not checked: a count beyond the real records ends in a read error at the end of
    // the data, which the catch below swallows.
    for (int32_t i = 0; i < count; ++i) {
      item.ReadFrom(stream);
      if (TCatalogItem* photo = index.FindItem(item.FileName())) {
        item.ApplyTo(photo);
        ++applied;
      }
    }
  } catch (...) {
    // No pack, or a damaged one: the photos keep what they had (and what was applied so far).
  }
  return applied;
}

void ImportInfoDataPac(const std::vector<TCatalogItem*>& photos, TFolder* folder) {
  if (folder == nullptr) return;
  try {
    ImportInfoDataPacFrom(photos, folder->Path());
  } catch (...) {
  }
}

}  // namespace marlo::engine
