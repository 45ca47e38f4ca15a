#include "engine/engine_seams.h"

#include <atomic>

namespace marlo::engine {

namespace {
std::atomic<TCalendarSink*> GCalendarSink{nullptr};
std::atomic<TInfoDataPacImporter> GInfoDataPacImporter{nullptr};
}  // namespace

void InstallCalendarSink(TCalendarSink* sink) {
  GCalendarSink.store(sink, std::memory_order_release);
}

TCalendarSink* CalendarSink() {
  return GCalendarSink.load(std::memory_order_acquire);
}

void QueueCalendarDateChange(TCatalogItem* item, double newDate, double oldDate) {
  if (item == nullptr) return;
  if (TCalendarSink* sink = CalendarSink()) sink->QueueCalendarDateChange(item, newDate, oldDate);
}

void InstallInfoDataPacImporter(TInfoDataPacImporter importer) {
  GInfoDataPacImporter.store(importer, std::memory_order_release);
}

TInfoDataPacImporter InfoDataPacImporter() {
  return GInfoDataPacImporter.load(std::memory_order_acquire);
}

}  // namespace marlo::engine
