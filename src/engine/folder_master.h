#pragma once

#include <QString>
#include <mutex>
#include <vector>

#include "engine/custom_folder.h"
#include "platform/thread.h"

namespace marlo::engine {

class TFolderMaster;

// One queued folder event.
struct TFolderEventRec {
  TCustomFolder* Folder = nullptr;
  TFolderUpdateType Code = TFolderUpdateType::futCreated;
  intptr_t Parameter = 0;
};

// Delivers the events queued at its master to the real handler on the UI thread, polling every
// 100 ms. Owned by its master, which terminates and awaits it.
class TFolderWatcher : public platform::TThread {
 public:
  TFolderWatcher(TFolderMaster* master, QString name);
  void SetRealHandler(const TFolderChangeHandler& handler);
  TFolderChangeHandler RealHandler() const;

 protected:
  void Execute() override;

 private:
  mutable std::mutex FLock;
  TFolderMaster* FMaster;
  QString FName;
  TFolderChangeHandler FRealHandler;
};

// Queue of folder events of one collection ("(Folder)" for the folder tree, "(Album)" for the
// albums). Any thread may queue; the watcher delivers on the UI thread in queue order.
// The queue does not own what it refers to: folders and albums are only freed with their
// collection, which frees its master first.
class TFolderMaster {
 public:
  explicit TFolderMaster(QString name);
  ~TFolderMaster();
  TFolderMaster(const TFolderMaster&) = delete;
  TFolderMaster& operator=(const TFolderMaster&) = delete;

  QString Name() const { return FName; }
  TFolderWatcher* Watcher() const { return FWatcher; }
  void QueueEvent(TCustomFolder* folder, TFolderUpdateType code, intptr_t parameter);
  // QueueEvent as a folder change handler.
  TFolderChangeHandler QueueHandler() { return {&QueueProc, this}; }
  std::vector<TFolderEventRec> TakeEvents();

 private:
  static void QueueProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                        intptr_t parameter);

  std::mutex FLock;
  std::vector<TFolderEventRec> FQueue;
  QString FName;
  TFolderWatcher* FWatcher = nullptr;
};

// Process-wide folder masters. Create when absent; Free terminates the watcher and waits.
void CreateFolderMaster();
void CreateAlbumMaster();
void FreeFolderMaster();
void FreeAlbumMaster();
TFolderMaster* FolderMaster();
TFolderMaster* AlbumMaster();
// The given handler becomes the watcher's real handler; when one was given, the variable is
// replaced by the master's queueing handler, which the caller gives to its folders. Nothing
// when the master does not exist. Raises EFolderMasterException without a watcher.
void InstallFolderHandler(TFolderChangeHandler& handler);
void InstallAlbumHandler(TFolderChangeHandler& handler);

// Shows an error met while shutting down (the user interface installs a message box with the
// given caption); without one the error is written to the debug output.
using TShutdownErrorReporter = void (*)(const QString& caption, const QString& message);
void InstallShutdownErrorReporter(TShutdownErrorReporter reporter);

}  // namespace marlo::engine
