// The thumbnail cache files: opening and creating them, appending records, reading records back
// with every length and position checked against the file, and the start-up repair.
#include "engine/image_cache_ex.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "core/ansi.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/engine_seams.h"
#include "engine/image_cache_support.h"
#include "engine/info_data_pac_item.h"
#include "platform/file_system.h"

namespace marlo::engine {

namespace {

// Box edge in pixels per size index; ThumbnailBox returns it and the size checks on decoded
// records compare against it.
constexpr std::array<int32_t, kThumbnailSizeCount> kBoxes{80, 96, 128, 160, 192};
constexpr std::array<const char*, kThumbnailSizeCount> kFileNames{
    "Images_SS.che", "Images_S.che", "Images_M.che", "Images_L.che", "Images_LL.che"};

// Every JPEG record must begin with these four bytes; ReadThumbnailData compares them before
// reading the rest.
constexpr uint8_t kJfifStart[4] = {0xFF, 0xD8, 0xFF, 0xE0};

// The first call returns 1 and each later call the next number. Relaxed order suffices because
// only distinct values are needed.
uint32_t NextSerial() {
  static std::atomic<uint32_t> serial{0};
  return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool PathExists(const QString& path) {
  platform::TFileFacts facts;
  return platform::FactsOfPath(core::StringToAnsi(path), facts, true);
}

// Little-endian: the bytes 10 27 00 00 read as 0x2710, that is 10000.
uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t LoadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

int32_t ThumbnailBox(int sizeIndex) {
  return sizeIndex >= 0 && sizeIndex < kThumbnailSizeCount ? kBoxes[sizeIndex] : 0;
}

QString ThumbnailCacheFileName(int sizeIndex) {
  return sizeIndex >= 0 && sizeIndex < kThumbnailSizeCount
             ? QString::fromLatin1(kFileNames[sizeIndex])
             : QString();
}

TImageCacheEX::TImageCacheEX(const QString& folder)
    : FFolder(core::StripTrailingDelimiters(folder)), FSerial(NextSerial()) {
  // When stripping leaves nothing, as for a bare delimiter, the path is kept as given.
  if (FFolder.isEmpty()) FFolder = folder;
  if (!core::ForceFolder(FFolder))
    throw EImageCacheError(
        QStringLiteral("Cannot create the thumbnail cache folder %1").arg(folder));
  try {
    for (int i = 0; i < kThumbnailSizeCount; ++i) {
      const QString path = core::WithTrailingDelimiter(FFolder) + ThumbnailCacheFileName(i);
      // The created stream closes at the end of this block, so the file exists empty before the
      // read and write streams open it.
      if (!PathExists(path)) {
        core::TFileStream created(path, core::fmCreate);
        FNewFiles[i] = true;
      }
      // Separate read and write streams keep their own positions, so an append under the write
      // lock never moves a read in progress under the read lock.
      FReadStreams[i] =
          std::make_unique<core::TFileStream>(path, core::fmOpenRead | core::fmShareDenyNone);
      FWriteStreams[i] =
          std::make_unique<core::TFileStream>(path, core::fmOpenWrite | core::fmShareDenyNone);
    }
  } catch (const ENorkaException& e) {
    // File errors reach the caller as EImageCacheError carrying the original message.
    throw EImageCacheError(e.Message());
  }
  // Not zeroed: only bytes written by StoreInRing are ever read back.
  FRing = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kRingBlockCount) *
                                                    kRingBlockSize);
  InstallInfoDataPacImporter(&ImportInfoDataPac);
}

TImageCacheEX::~TImageCacheEX() = default;

bool TImageCacheEX::IsNewFile(int sizeIndex) const {
  return ValidSize(sizeIndex) && FNewFiles[sizeIndex];
}

bool TImageCacheEX::AnyNewFile() const {
  return std::any_of(FNewFiles.begin(), FNewFiles.end(), [](bool v) { return v; });
}

int32_t TImageCacheEX::CacheFileSize(int sizeIndex) {
  if (!ValidSize(sizeIndex)) return 0;
  std::lock_guard lock(FReadLock);
  try {
    const int64_t size = FReadStreams[sizeIndex]->Size();
    // Photo records hold 32-bit positions, so a file longer than the largest int32 reports that
    // largest value.
    return static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::numeric_limits<int32_t>::max()));
  } catch (const std::exception&) {
    return 0;
  }
}

void TImageCacheEX::RepairCacheReferences(const std::vector<TCatalogItem*>& photos) const {
  for (int s = 0; s < kThumbnailSizeCount; ++s) {
    // Only sizes whose file this instance created are reset; photos keep their positions for every
    // other size.
    if (!FNewFiles[s]) continue;
    for (TCatalogItem* photo : photos) {
      if (photo == nullptr) continue;
      TPhotoLock lock(photo);
      photo->SetThumbnailIndex(s, -1);
      photo->SetThumbnailState(s, tesNone);
      photo->SetThumbnailFlags(s, 0);
    }
  }
}

bool TImageCacheEX::HasRecordPosition(TCatalogItem* photo, int sizeIndex) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return false;
  const int64_t position = photo->ThumbnailIndex(sizeIndex);
  // Computed in 64 bits so that a position near the int32 maximum cannot overflow; position 100
  // needs a file of at least 104 bytes.
  return position >= 0 && position + 4 <= CacheFileSize(sizeIndex);
}

void TImageCacheEX::ClearPosition(TCatalogItem* photo, int sizeIndex,
                                  int32_t failedPosition) const {
  TPhotoLock lock(photo);
  // Compared with the failed position so that a record appended by another thread in the meantime
  // keeps its new position.
  if (photo->ThumbnailIndex(sizeIndex) == failedPosition) photo->SetThumbnailIndex(sizeIndex, -1);
}

void TImageCacheEX::AppendThumbnail(TCatalogItem* photo, int sizeIndex,
                                    const core::TMemoryStream& jpegStream) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return;
  const QByteArray& data = jpegStream.Data();
  int32_t position = -1;
  {
    std::lock_guard lock(FWriteLock);
    try {
      core::TFileStream& file = *FWriteStreams[sizeIndex];
      const int64_t end = file.Seek(0, core::TSeekOrigin::soEnd);
      // Positions are 32-bit in the photo record: a file that has grown that far takes no more.
      if (data.size() <= kMaxRecordBytes &&
          end + 4 + data.size() <= std::numeric_limits<int32_t>::max()) {
        uint8_t length[4];
        const auto n = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i) length[i] = static_cast<uint8_t>(n >> (8 * i));
        // One write of length and data, so that a reader never sees the length without the data
        // that a complete append would have put behind it.
        QByteArray record(reinterpret_cast<const char*>(length), 4);
        record.append(data);
        file.WriteBuffer(record.constData(), record.size());
        position = static_cast<int32_t>(end);
      }
    } catch (const std::exception&) {
      position = -1;
    }
  }
  // The photo lock is taken only after the write lock is released, keeping the rule that no photo
  // lock is held while a cache lock is taken. The state is set even when writing failed; position
  // -1 then reads as no thumbnail.
  TPhotoLock lock(photo);
  photo->SetThumbnailIndex(sizeIndex, position);
  photo->SetThumbnailState(sizeIndex, tesJpegRecord);
}

bool TImageCacheEX::ReadThumbnailData(TCatalogItem* photo, int sizeIndex, core::TStream& stream) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return false;
  const int32_t position = photo->ThumbnailIndex(sizeIndex);
  if (position < 0) return false;
  bool ok = false;
  QByteArray payload;
  {
    std::lock_guard lock(FReadLock);
    try {
      core::TFileStream& file = *FReadStreams[sizeIndex];
      const int64_t size = file.Size();
      uint8_t head[8];
      // The length field and the first four JPEG bytes are read at once, so the marker check needs
      // no second read.
      if (int64_t(position) + 8 <= size) {
        file.SetPosition(position);
        file.ReadBuffer(head, 8);
        const int64_t length = LoadLe32(head);
        // A length below 4 could not hold the marker already read. Example: position 100 with
        // length 5000 needs a file of at least 5104 bytes.
        if (length >= 4 && length <= kMaxRecordBytes && position + 4 + length <= size &&
            std::memcmp(head + 4, kJfifStart, 4) == 0) {
          payload.resize(static_cast<qsizetype>(length));
          // The four bytes already in head are copied first, then the remaining length - 4 bytes
          // are read from the file, which is positioned right after them.
          std::memcpy(payload.data(), head + 4, 4);
          file.ReadBuffer(payload.data() + 4, length - 4);
          ok = true;
        }
      }
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // The caller's stream is written outside the read lock, so a slow stream does not hold back
  // other readers.
  if (ok) {
    try {
      stream.WriteBuffer(payload.constData(), payload.size());
    } catch (const std::exception&) {
      return false;  // the record is sound; the caller's stream is not
    }
    return true;
  }
  ClearPosition(photo, sizeIndex, position);
  return false;
}

// A bitmap file ("BM", file header, information header, rows) that older versions stored
// directly at the position. Uncompressed 24- and 32-bit bitmaps no larger than the size's box
// are read; anything else counts as damaged.
bool TImageCacheEX::ReadBitmapRecord(int sizeIndex, int32_t position, imaging::TBitmap24& bitmap) {
  // A 14-byte file header followed by a 40-byte information header, read together.
  constexpr int kHeaders = 14 + 40;
  const int32_t box = ThumbnailBox(sizeIndex);
  std::lock_guard lock(FReadLock);
  try {
    core::TFileStream& file = *FReadStreams[sizeIndex];
    const int64_t size = file.Size();
    if (position < 0 || int64_t(position) + kHeaders > size) return false;
    uint8_t h[kHeaders];
    file.SetPosition(position);
    file.ReadBuffer(h, kHeaders);
    if (h[0] != 'B' || h[1] != 'M') return false;
    // Header fields sit at fixed offsets: bits offset 10, header size 14, width 18, height 22,
    // planes 26, bit count 28, compression 30.
    const uint32_t bitsOffset = LoadLe32(h + 10);
    const uint32_t infoSize = LoadLe32(h + 14);
    const auto width = static_cast<int32_t>(LoadLe32(h + 18));
    const auto rawHeight = static_cast<int32_t>(LoadLe32(h + 22));
    const uint16_t planes = LoadLe16(h + 26);
    const uint16_t bitCount = LoadLe16(h + 28);
    const uint32_t compression = LoadLe32(h + 30);
    if (infoSize < 40 || planes != 1 || compression != 0 || (bitCount != 24 && bitCount != 32))
      return false;
    // The one height whose negation overflows int32 is refused before the absolute value is taken.
    if (rawHeight == std::numeric_limits<int32_t>::min()) return false;
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width < 1 || height < 1 || width > box || height > box) return false;
    const int bytesPerPixel = bitCount / 8;
    // Rows are padded to four bytes: a 24-bit row 81 pixels wide holds 243 bytes and takes 244.
    const int64_t rowBytes = (int64_t(width) * bytesPerPixel + 3) & ~int64_t(3);
    // Pixel data may not start before the end of both headers and must end within the file; with
    // the box check this limits the allocation to box-sized rows.
    if (bitsOffset < uint32_t(kHeaders) ||
        position + int64_t(bitsOffset) + rowBytes * height > size)
      return false;
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes * height));
    file.SetPosition(position + int64_t(bitsOffset));
    file.ReadBuffer(rows.data(), static_cast<int64_t>(rows.size()));
    bitmap.SetSize(width, height);
    for (int32_t y = 0; y < height; ++y) {
      // Rows are stored bottom-up unless the height is negative.
      const uint8_t* src = rows.data() + rowBytes * (rawHeight > 0 ? height - 1 - y : y);
      uint8_t* dst = bitmap.ScanLine(y);
      // Three bytes are copied per pixel; a 32-bit source steps by four and drops its fourth byte.
      for (int32_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) std::memcpy(dst, src, 3);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace marlo::engine
