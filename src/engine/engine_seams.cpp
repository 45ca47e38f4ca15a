/*
 * Holds one process-wide importer function pointer. Release on store and acquire on load make
 * whatever the installer set up before installing visible to a reader that sees it.
 */
#include "engine/engine_seams.h"

#include <atomic>

namespace marlo::engine {

namespace {
std::atomic<TInfoDataPacImporter> GInfoDataPacImporter{nullptr};
}  // namespace

void InstallInfoDataPacImporter(TInfoDataPacImporter importer) {
  GInfoDataPacImporter.store(importer, std::memory_order_release);
}

TInfoDataPacImporter InfoDataPacImporter() {
  return GInfoDataPacImporter.load(std::memory_order_acquire);
}

}  // namespace marlo::engine
