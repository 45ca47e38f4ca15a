// The folder tree body of the folder data file: marker, number of volume roots, the roots.
#include <memory>

#include "core/errors.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

void TFolderTreeList::WriteTo(core::TStream& fileStream, int32_t& itemCount) const {
  int32_t counter = 0;
  core::TMemoryStream buffer;
  buffer.Data().reserve(kWriteBufferSize);
  std::vector<TFolderRoot*> roots;
  GetRoots(roots);
  WriteValue<uint16_t>(buffer, kStreamMarker);
  WriteValue<int32_t>(buffer, static_cast<int32_t>(roots.size()));
  // The roots move the buffer into the file whenever it grows past the flush threshold.
  for (TFolderRoot* root : roots) root->WriteTo(fileStream, buffer, counter);
  TFolder::FlushWriteBuffer(fileStream, buffer);
  itemCount = counter;
}

bool TFolderTreeList::ReadFrom(core::TStream& stream) {
  try {
    if (ReadValue<uint16_t>(stream) != kStreamMarker) return false;
  } catch (const ENorkaException&) {
    return false;
  }
  std::lock_guard guard(FRootsLock);
  // The roots read replace the present ones. Those stay owned as deleted roots: queued events
  // and other lists may still refer to them.
  FDeletedRoots.insert(FDeletedRoots.end(), FRoots.begin(), FRoots.end());
  FRoots.clear();
  bool complete = true;
  int32_t count = 0;
  try {
    count = ReadValue<int32_t>(stream);
  } catch (const ENorkaException&) {
    complete = false;
  }
  if (count < 0) complete = false;
  // No allocation depends on the count: a damaged count ends at the first root that fails.
  for (int32_t i = 0; complete && i < count; ++i) {
    auto root = std::make_unique<TFolderRoot>(core::TDriveInfoRec());
    if (!root->ReadFrom(stream)) {
      complete = false;
      // What the root held up to the damage stays: its folders and photos are real, and the
      // album members that refer to them find them by their item IDs, which come first.
      if (root->Name().isEmpty()) break;
      root->SetChangeHandler(DispatchHandler());
      FRoots.push_back(root.release());
      break;
    }
    root->SetChangeHandler(DispatchHandler());
    FRoots.push_back(root.release());
  }
  SortRoots();
  Renumber();
  return complete;
}

}  // namespace marlo::engine
