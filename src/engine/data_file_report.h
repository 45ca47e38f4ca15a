#pragma once

// What the start of the engine did with the data files beyond a plain load: a version restored
// from its ".bak", a file kept aside and under which name, a file that could not be loaded at
// all. The load steps add to it; the UI takes it once after the start and shows it to the user,
// so that nothing is replaced or dropped without a word. Process-wide, guarded by its own lock.

#include <QString>
#include <mutex>
#include <vector>

namespace marlo::engine {

enum class TLoadEventKind {
  lekRestoredFromBak = 0,  // the ".bak" was loaded instead of the file
  lekLoadedInPart = 1,     // only what came before the damage was loaded
  lekSetAside = 2,         // a version was kept aside under another name
  lekNotLoaded = 3,        // nothing of the file could be loaded
};

struct TLoadEvent {
  TLoadEventKind Kind = TLoadEventKind::lekNotLoaded;
  QString FileName;  // the data file's name ("NorkaData.tdb")
  QString Detail;    // the path a version was kept under, or the file that was loaded
};

class TDataFileLoadReport {
 public:
  static TDataFileLoadReport& Instance();

  void Reset();
  // Adds one event; the same event twice is kept once.
  void Add(TLoadEventKind kind, const QString& path, const QString& detail = QString());
  std::vector<TLoadEvent> Events() const;
  // The events since the last Take, and forgets them.
  std::vector<TLoadEvent> Take();

 private:
  mutable std::mutex FLock;
  std::vector<TLoadEvent> FEvents;
};

// The message for the user about the events, in Japanese; empty when there are none.
QString LoadReportText(const std::vector<TLoadEvent>& events);
// Takes the report of the last engine start as that message (empty when all loaded normally).
QString TakeDataFileLoadReport();

}  // namespace marlo::engine
