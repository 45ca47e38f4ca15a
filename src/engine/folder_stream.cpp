// Stream format of a disk folder tree: name, flags, items, children, depth first.
#include <algorithm>

#include "engine/catalog_item.h"
#include "engine/data_file_reader.h"
#include "engine/folder.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

namespace {

// Deeper trees than this cannot come from a real disk; a file claiming them is damaged.
constexpr int kMaxReadDepth = 1024;
thread_local int GReadDepth = 0;

struct TDepthGuard {
  TDepthGuard() { ++GReadDepth; }
  ~TDepthGuard() { --GReadDepth; }
};

template <class TAction>
struct TScopeExit {
  TAction Action;
  ~TScopeExit() { Action(); }
};

}  // namespace

void TFolder::FlushWriteBuffer(core::TStream& file, core::TStream& buffer) {
  const int64_t used = buffer.Position();
  if (used > 0) {
    // The writers' buffers are memory streams: their bytes go out as they are, without a copy.
    if (auto* memory = dynamic_cast<core::TMemoryStream*>(&buffer)) {
      file.WriteBuffer(memory->Data().constData(), used);
    } else {
      buffer.SetPosition(0);
      file.CopyFrom(buffer, used);
    }
  }
  buffer.SetPosition(0);
}

void TFolder::WriteTo(core::TStream& file, core::TStream& buffer, int32_t& itemCounter) const {
  WriteStreamString(buffer, Name());
  WriteFlags(buffer);
  const std::vector<TCatalogItem*> items = ItemsCopy();
  WriteValue<int32_t>(buffer, static_cast<int32_t>(items.size()));
  for (TCatalogItem* item : items) {
    // Albums refer to photos by these numbers, unique within one file.
    item->SetItemID(itemCounter++);
    item->WriteTo(buffer);
  }
  if (buffer.Position() > kFlushThreshold) FlushWriteBuffer(file, buffer);
  const std::vector<TFolder*> children = ChildrenCopy();
  WriteValue<int32_t>(buffer, static_cast<int32_t>(children.size()));
  for (TFolder* child : children) child->WriteTo(file, buffer, itemCounter);
}

bool TFolder::ReadFrom(core::TStream& stream) {
  TDepthGuard depth;
  if (GReadDepth > kMaxReadDepth) return false;
  std::vector<TCatalogItem*> items;
  bool complete = true;
  try {
    const QString name = ReadStreamString(stream);
    {
      std::lock_guard guard(FNameLock);
      FName = name;
      FPath = name;
    }
    ReadFlags(stream);
    const int32_t itemCount = ReadValue<int32_t>(stream);
    if (itemCount < 0) complete = false;
    // From a data file reader the records are taken apart in place; one that is longer than
    // the window, of an older layout or cut short is read through the stream.
    auto* reader = dynamic_cast<TDataFileReader*>(&stream);
    constexpr int64_t kRecordWindow = 64 * 1024;
    if (reader != nullptr) items.reserve(size_t(std::min<int32_t>(itemCount, 1 << 16)));
    for (int32_t i = 0; complete && i < itemCount; ++i) {
      auto* item = new TCatalogItem(QString(), this);
      try {
        int64_t used = 0;
        if (reader != nullptr) {
          int64_t available = 0;
          const char* window = reader->Window(kRecordWindow, available);
          used = item->ReadFromBytes(window, available);
        }
        if (used > 0)
          reader->Skip(used);
        else
          item->ReadFrom(stream);
      } catch (...) {
        delete item;
        throw;
      }
      items.push_back(item);
    }
  } catch (const ENorkaException&) {
    complete = false;
  }
  {
    // Sorted again on arrival: the file may come from a system whose collation differs. A file
    // written here is in order already, which one pass finds out.
    const auto byName = [](TCatalogItem* a, TCatalogItem* b) {
      return core::CompareFileNames(a->FFileName, b->FFileName) < 0;
    };
    if (!std::is_sorted(items.begin(), items.end(), byName))
      std::stable_sort(items.begin(), items.end(), byName);
    std::lock_guard guard(FLock);
    FItems.insert(FItems.end(), items.begin(), items.end());
  }
  if (!complete) return false;

  int32_t childCount = 0;
  try {
    childCount = ReadValue<int32_t>(stream);
  } catch (const ENorkaException&) {
    return false;
  }
  if (childCount < 0) return false;
  // Children arrive in the file's order, which may be another collation's or damaged. They are
  // put in order however the load ends: lookups search them by halves, and a child they missed
  // would be created a second time.
  const TScopeExit sortChildren{[this] {
    std::lock_guard guard(FLock);
    const auto byName = [](TFolder* a, TFolder* b) {
      return core::CompareFileNames(a->Name(), b->Name()) < 0;
    };
    if (!std::is_sorted(FChildren.begin(), FChildren.end(), byName))
      std::stable_sort(FChildren.begin(), FChildren.end(), byName);
  }};
  for (int32_t i = 0; i < childCount; ++i) {
    TFolder* child = CreateChild(QString());
    child->FParent = this;
    if (!child->ReadFrom(stream)) {
      // The load ends here. A child whose name was read keeps what it held up to the damage;
      // one without a name is dropped.
      if (child->Name().isEmpty()) {
        delete child;
      } else {
        std::lock_guard guard(FLock);
        FChildren.push_back(child);
      }
      return false;
    }
    std::lock_guard guard(FLock);
    FChildren.push_back(child);
  }
  return true;
}

}  // namespace marlo::engine
