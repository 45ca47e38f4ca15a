#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace marlo::imaging {

// One byte, bit k admits file kind k (0..7).
using TFileKindSet = uint8_t;
// The set every folder scan, listing and thumbnail worker uses: JPEG only.
inline constexpr TFileKindSet fksJpegOnly = 0x02;

// Registry key of an extension such as ".jpg": the letters after the point in base 27, padded to
// four letters, so keys of extensions up to four letters are distinct. Case does not matter.
int32_t ExtKey(const QString& ext);

// One registered extension. Immutable once the registry is ready.
class TExtItem {
 public:
  TExtItem(const QString& ext, uint8_t kind);

  int32_t Key() const { return FKey; }
  uint8_t Kind() const { return FKind; }
  // The shell's icon index for the extension; this platform's icons come from the views, so it
  // stays -1 here.
  int32_t SystemIconIndex() const { return FSystemIconIndex; }
  // False for audio and video extensions.
  bool NotMedia() const { return FNotMedia; }

 private:
  int32_t FKey;
  uint8_t FKind;
  int32_t FSystemIconIndex = -1;
  bool FNotMedia;
};

// Maps file extensions to file kinds for one folder scan. Built once with Build, then looked up
// with a binary search over a flat key array. Every operation takes the registry's lock, so a
// registry may be shared between threads; each scan normally builds its own.
class TExtItems {
 public:
  static constexpr int MaxItems = 256;

  TExtItems();
  ~TExtItems();
  TExtItems(const TExtItems&) = delete;
  TExtItems& operator=(const TExtItems&) = delete;

  // Clears, then registers the known extensions whose kind is in kindSet, sorts them by key and
  // makes the registry ready.
  void Build(TFileKindSet kindSet);
  // Registers one extension; ignored once the registry is ready or full.
  void Add(const QString& ext, uint8_t kind);
  // The item of the extension (any letter case), or null. Only a ready registry finds anything.
  // The item stays valid until Clear, Build or destruction.
  const TExtItem* Find(const QString& ext) const;
  // Kinds (0..7) of the registered items.
  TFileKindSet KindsPresent() const;
  // Frees the items, zeroes the key array and clears the ready flag.
  void Clear();

  int Count() const;
  bool Ready() const;
  // Item in list order (key order once ready).
  const TExtItem* Item(int index) const;

 private:
  void ClearLocked();

  mutable std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TExtItem>> FItems;
  std::array<int32_t, MaxItems> FKeys{};
  bool FReady = false;
};

}  // namespace marlo::imaging
