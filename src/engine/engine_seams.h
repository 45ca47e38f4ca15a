#pragma once

#include <vector>

namespace marlo::engine {

class TCatalogItem;
class TFolder;

// The shooting-date calendar files photo records under their dates through this sink. Until a
// calendar installs one, the photo record's calendar calls do nothing.
class TCalendarSink {
 public:
  virtual ~TCalendarSink() = default;
  // Move the item from oldDate to newDate (0 means none). Called from any thread, possibly under
  // the item's lock: implementations only queue the change.
  virtual void QueueCalendarDateChange(TCatalogItem* item, double newDate, double oldDate) = 0;
};

// Installs the process-wide sink (none to remove it). The installer keeps it alive until it has
// removed it again and no photo record is being changed any more (engine stop).
void InstallCalendarSink(TCalendarSink* sink);
TCalendarSink* CalendarSink();
// Forwards to the installed sink; nothing without one or without an item.
void QueueCalendarDateChange(TCatalogItem* item, double newDate, double oldDate);

// Reader of a folder's information data pack, applied to items that a folder scan created.
// Installed by the thumbnail cache module; without one, new items keep their scanned facts.
using TInfoDataPacImporter = void (*)(const std::vector<TCatalogItem*>& items, TFolder* folder);
void InstallInfoDataPacImporter(TInfoDataPacImporter importer);
TInfoDataPacImporter InfoDataPacImporter();

}  // namespace marlo::engine
