/*
 * Supplies the behaviour every folder kind shares: fields guarded by the folder's recursive lock,
 * flag bits, cached counts, change events, and stream input and output for the flags and the
 * maximum count. Work that reads items, such as counting, runs before or after the folder's lock
 * is held, never inside it. Handlers are fetched under the lock and called outside it.
 */
#include "engine/custom_folder.h"

#include "core/errors.h"
#include "engine/item_stream_io.h"
#include "engine/text_format.h"

namespace marlo::engine {

// For example, fkCalendarDay (6) falls in group 3; kinds outside 0 to 9 give 0.
int FolderKindGroup(int kind) {
  if (kind >= 0 && kind <= 2) return 1;
  if (kind >= 3 && kind <= 5) return 2;
  if (kind >= 6 && kind <= 9) return 3;
  return 0;
}

QString TCustomFolder::GetTypeName() const {
  return QStringLiteral("未対応");
}

int TCustomFolder::GetDisplayState() const {
  const uint8_t flags = Flags();
  // Bit 0x02 means state 1 and bit 0x04 means state 2; if both are set, state 1 wins.
  if (flags & 0x02) return 1;
  if (flags & 0x04) return 2;
  return 0;
}

void TCustomFolder::SetDisplayState(int state) {
  std::lock_guard guard(FLock);
  // Both display bits are cleared and at most one is set again, so any state other than 1 or 2
  // stores 0. For example, flags 0x07 with state 2 become 0x05.
  FFlags &= uint8_t(~0x06);
  if (state == 1) FFlags |= 0x02;
  if (state == 2) FFlags |= 0x04;
}

void TCustomFolder::SetChangeHandler(const TFolderChangeHandler& handler) {
  {
    std::lock_guard guard(FLock);
    FHandler = handler;
  }
  // Children are collected and updated after the folder's lock is released, keeping the rule that
  // a parent's lock is not held while a child's is taken.
  std::vector<TCustomFolder*> children;
  GetChildren(children);
  GetDetachedChildren(children);
  for (TCustomFolder* child : children) child->SetChangeHandler(handler);
}

void TCustomFolder::DoChanged(TFolderUpdateType code, intptr_t argument) {
  const TFolderChangeHandler handler = GetChangeHandler();
  if (handler.Assigned()) handler.Proc(handler.Context, this, code, argument);
}

void TCustomFolder::ReadFlags(core::TStream& stream) {
  // The stream is read before the lock is taken.
  const uint8_t flags = ReadValue<uint8_t>(stream);
  std::lock_guard guard(FLock);
  FFlags = flags;
}

void TCustomFolder::WriteFlags(core::TStream& stream) const {
  WriteValue<uint8_t>(stream, Flags());
}

void TCustomFolder::SearchFiles(std::vector<TCatalogItem*>& list) {
  // Here the search is limited to JPEG files. Because the base SearchFilesEx always throws, a kind
  // that overrides neither method fails either call.
  SearchFilesEx(imaging::fksJpegOnly, list);
}

void TCustomFolder::SearchFilesEx(imaging::TFileKindSet, std::vector<TCatalogItem*>&) {
  throw ECustomFolderError(FormatText(
      QStringLiteral("%s では SearchFilesEx はサポートされていません。"), {ClassName()}));
}

uint32_t TCustomFolder::Colour() const {
  uint32_t colour;
  {
    std::lock_guard guard(FLock);
    colour = FColour;
  }
  // Counting takes the items' locks, so it runs after the folder's lock is released.
  return VisibleCount() < 1 ? kNoFolderColour : colour;
}

void TCustomFolder::SetColour(uint32_t colour) {
  std::lock_guard guard(FLock);
  FColour = colour;
}

uint8_t TCustomFolder::Flags() const {
  std::lock_guard guard(FLock);
  return FFlags;
}

void TCustomFolder::SetFlags(uint8_t flags) {
  std::lock_guard guard(FLock);
  FFlags = flags;
}

bool TCustomFolder::KeepFlag() const {
  return (Flags() & 0x01) != 0;
}

void TCustomFolder::SetKeepFlag(bool keep) {
  std::lock_guard guard(FLock);
  // Only bit 0x01 changes; the display bits are kept.
  FFlags = keep ? (FFlags | 0x01) : (FFlags & uint8_t(~0x01));
}

int32_t TCustomFolder::MaxCount() const {
  std::lock_guard guard(FLock);
  return FMaxCount;
}

void TCustomFolder::SetMaxCount(int32_t count) {
  std::lock_guard guard(FLock);
  FMaxCount = count;
}

TCustomFolder* TCustomFolder::Link() const {
  std::lock_guard guard(FLock);
  return FLink;
}

void TCustomFolder::SetLink(TCustomFolder* folder) {
  std::lock_guard guard(FLock);
  FLink = folder;
}

TFolderChangeHandler TCustomFolder::GetChangeHandler() const {
  std::lock_guard guard(FLock);
  return FHandler;
}

bool TCustomFolder::RefreshCounts(bool notify) {
  // The counts read the items, whose locks come before the folder's: compute first.
  const int32_t fresh[4] = {NewCount(), ItemCount(), RetakeCount(), CopiedCount()};
  {
    std::lock_guard guard(FLock);
    // When all four counts are unchanged, nothing is stored and no event is sent.
    if (fresh[0] == FCachedNew && fresh[1] == FCachedItems && fresh[2] == FCachedRetake &&
        fresh[3] == FCachedCopied)
      return false;
    FCachedNew = fresh[0];
    FCachedItems = fresh[1];
    FCachedRetake = fresh[2];
    FCachedCopied = fresh[3];
  }
  // The event is sent only after the lock has been released.
  if (notify) NotifyCountsChanged();
  return true;
}

void TCustomFolder::NotifyCountsChanged() {
  DoChanged(TFolderUpdateType::futCountsChanged, 0);
}

void TCustomFolder::NotifyItemsChanged() {
  DoChanged(TFolderUpdateType::futItemsChanged, 0);
}

void TCustomFolder::ReadMaxCount(core::TStream& stream) {
  // The value goes through SetMaxCount so that it is stored under the lock.
  SetMaxCount(ReadValue<int32_t>(stream));
}

void TCustomFolder::WriteMaxCount(core::TStream& stream) const {
  WriteValue<int32_t>(stream, MaxCount());
}

}  // namespace marlo::engine
