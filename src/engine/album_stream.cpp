// Stream format of an album tree: one record per album (type, names, reserved fields, flags,
// planned count, members, children), depth first; plus the older member-only record.
#include <algorithm>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

namespace {

constexpr int32_t kVersionWithFlags = 12;
constexpr int32_t kVersionWithMaxCount = 13;
constexpr int32_t kVersionWithReserved = 1280;
constexpr int32_t kVersionWithSecondText = 1536;
constexpr int64_t kMemberSize = 10;
constexpr int64_t kOldMemberSize10 = 8;
// The smallest record a child can be: an old record with empty names and no members.
constexpr int64_t kMinRecordSize = 4 + 1 + 4 + 4 + 4;

thread_local int GReadDepth = 0;

struct TDepthGuard {
  TDepthGuard() { ++GReadDepth; }
  ~TDepthGuard() { --GReadDepth; }
};

int64_t Remaining(core::TStream& stream) {
  return std::max<int64_t>(0, stream.Size() - stream.Position());
}

// A count is plausible only when the bytes it needs are still there; this keeps a damaged count
// from allocating anything.
bool CountFits(core::TStream& stream, int32_t count, int64_t unitSize) {
  return count >= 0 && count <= Remaining(stream) / unitSize;
}

}  // namespace

void TAlbum::WriteTo(core::TStream& file, core::TStream& buffer) {
  PurgeMembers();
  struct TMemberRec {
    TAlbumItem* Member;
    TCatalogItem* Item;
    int32_t Value;
    int16_t TrayOrder;
  };
  std::vector<TMemberRec> members;
  uint8_t type, reservedByte;
  QString name, location, firstText, secondText;
  {
    std::lock_guard guard(FLock);
    type = FAlbumType;
    name = FName;
    location = FLocation;
    reservedByte = FReservedByte;
    firstText = FFirstReservedText;
    secondText = FSecondReservedText;
    members.reserve(FMembers.size());
    for (TAlbumItem* m : FMembers) members.push_back({m, m->Item, m->Value, m->TrayOrder});
  }
  // The item IDs are those the folder file of the same save has just given the photos; they
  // are asked without the album's lock (photo locks come first).
  std::vector<int32_t> ids(members.size());
  for (size_t i = 0; i < members.size(); ++i)
    ids[i] = members[i].Item != nullptr ? members[i].Item->ItemID() : members[i].Member->ItemID;
  {
    std::lock_guard guard(FLock);
    for (size_t i = 0; i < members.size(); ++i) members[i].Member->ItemID = ids[i];
  }

  WriteValue<int32_t>(buffer, kStreamVersion);
  WriteValue<uint8_t>(buffer, type);
  WriteStreamString(buffer, name);
  WriteStreamString(buffer, location);
  WriteValue<uint8_t>(buffer, reservedByte);
  WriteStreamString(buffer, firstText);
  WriteStreamString(buffer, secondText);
  WriteFlags(buffer);
  WriteMaxCount(buffer);
  WriteValue<int32_t>(buffer, static_cast<int32_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    WriteValue<int32_t>(buffer, ids[i]);
    WriteValue<int32_t>(buffer, members[i].Value);
    WriteValue<int16_t>(buffer, members[i].TrayOrder);
  }
  if (buffer.Position() > TFolder::kFlushThreshold) TFolder::FlushWriteBuffer(file, buffer);

  std::vector<TCustomFolder*> children;
  GetChildren(children);
  WriteValue<int32_t>(buffer, static_cast<int32_t>(children.size()));
  for (TCustomFolder* child : children) static_cast<TAlbum*>(child)->WriteTo(file, buffer);
}

bool TAlbum::ReadFrom(core::TStream& stream) {
  TDepthGuard depth;
  if (GReadDepth > kMaxReadDepth) return false;
  try {
    const int64_t start = stream.Position();
    const int32_t version = ReadValue<int32_t>(stream);
    if (version < kVersionWithFlags) {
      stream.SetPosition(start);
      return ReadOldRecord(stream);
    }
    return ReadBody(stream, version);
  } catch (const ENorkaException&) {
    return false;
  }
}

bool TAlbum::ReadBody(core::TStream& stream, int32_t version) {
  // Fields are taken as they arrive, without the uniqueness rule and without events, so that a
  // damaged record keeps what came before the damage. A root keeps its type.
  const uint8_t type = ReadValue<uint8_t>(stream);
  const QString name = ReadStreamString(stream);
  const QString location = ReadStreamString(stream);
  {
    std::lock_guard guard(FLock);
    if (!FListRoot) FAlbumType = type;
    FName = name;
    FLocation = location;
  }
  if (version >= kVersionWithReserved) {
    const uint8_t reservedByte = ReadValue<uint8_t>(stream);
    const QString firstText = ReadStreamString(stream);
    std::lock_guard guard(FLock);
    FReservedByte = reservedByte;
    FFirstReservedText = firstText;
  }
  if (version >= kVersionWithSecondText) {
    const QString secondText = ReadStreamString(stream);
    std::lock_guard guard(FLock);
    FSecondReservedText = secondText;
  }
  ReadFlags(stream);
  if (version >= kVersionWithMaxCount) ReadMaxCount(stream);

  const int32_t memberCount = ReadValue<int32_t>(stream);
  if (!CountFits(stream, memberCount, kMemberSize)) return false;
  std::vector<TAlbumItem> read(static_cast<size_t>(memberCount));
  for (TAlbumItem& member : read) {
    member.ItemID = ReadValue<int32_t>(stream);
    member.Value = ReadValue<int32_t>(stream);
    member.TrayOrder = ReadValue<int16_t>(stream);
  }
  {
    std::lock_guard guard(FLock);
    for (const TAlbumItem& member : read) FMembers.push_back(new TAlbumItem(member));
  }

  const int32_t childCount = ReadValue<int32_t>(stream);
  if (!CountFits(stream, childCount, kMinRecordSize)) return false;
  const TFolderChangeHandler handler = GetChangeHandler();
  for (int32_t i = 0; i < childCount; ++i) {
    // Attached before it is read: a child that fails part-way stays with what it read.
    auto* child = new TAlbum(this, handler, QString(), QString(), 0);
    if (!child->ReadFrom(stream)) return false;
  }
  return true;
}

bool TAlbum::ReadOldRecord(core::TStream& stream) {
  try {
    const int32_t version = ReadValue<int32_t>(stream);
    if (version < 10 || version > 12) return false;
    const uint8_t type = ReadValue<uint8_t>(stream);
    const int32_t memberCount = ReadValue<int32_t>(stream);
    const QString name = ReadStreamString(stream);
    const QString location = ReadStreamString(stream);
    {
      std::lock_guard guard(FLock);
      if (!FListRoot) FAlbumType = type;
      FName = name;
      FLocation = location;
    }
    const int64_t memberSize = version == 10 ? kOldMemberSize10 : kMemberSize;
    if (!CountFits(stream, memberCount, memberSize)) return false;
    std::vector<TAlbumItem> read(static_cast<size_t>(memberCount));
    for (TAlbumItem& member : read) {
      member.ItemID = ReadValue<int32_t>(stream);
      member.Value = ReadValue<int32_t>(stream);
      if (version > 10) member.TrayOrder = ReadValue<int16_t>(stream);
    }
    std::lock_guard guard(FLock);
    for (const TAlbumItem& member : read) FMembers.push_back(new TAlbumItem(member));
    return true;
  } catch (const ENorkaException&) {
    return false;
  }
}

}  // namespace marlo::engine
