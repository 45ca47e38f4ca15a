#pragma once

#include <vector>

namespace marlo::engine {

class TCatalogItem;
class TFolder;

// Reader of a folder's information data pack, applied to items that a folder scan created.
// Installed by the thumbnail cache module; without one, new items keep their scanned facts.
using TInfoDataPacImporter = void (*)(const std::vector<TCatalogItem*>& items, TFolder* folder);
void InstallInfoDataPacImporter(TInfoDataPacImporter importer);
TInfoDataPacImporter InfoDataPacImporter();

}  // namespace marlo::engine
