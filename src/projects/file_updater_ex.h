#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/thread_base.h"

namespace marlo::platform {
class TNamedEvent;
}

namespace marlo::engine {
class TCatalogItem;
class TFolder;
class TFolderTreeList;
class TKoujiItem;
}  // namespace marlo::engine

namespace marlo::projects {

class TFileUpdaterEx;

// Kinds of status reports: a walk started, photos were changed (count = changes since the last
// report), the walk ended (count = changes not reported yet).
inline constexpr int32_t usWalkStarted = 0;
inline constexpr int32_t usChangesMade = 1;
inline constexpr int32_t usWalkEnded = 2;

// The status callback: (owner, updater, kind, count). Runs on the UI thread while the updater
// waits for it, so it must not wait for the updater.
using TFileUpdaterCallback =
    std::function<void(void* owner, TFileUpdaterEx* updater, int32_t kind, int32_t count)>;
// A monotonic clock in milliseconds (the report spacing is measured with it).
using TUpdaterTickSource = std::function<int64_t()>;
// Called on the updater's thread before each photo of a folder is checked.
using TUpdaterCheckHook = std::function<void(engine::TCatalogItem* photo)>;

// The source folder updater: keeps the shooting-date calendar in step with the current project's
// source folder. On request (project handed over, reset, its own start) it walks the source tree
// on disk, brings every JPEG photo's facts up to date and files it in the calendar; photos of
// folders gone from disk and of the previous project's source folder leave the calendar. It tells
// its owner when a walk starts, when it changed something (at most every five seconds) and when
// the walk ends, each once the calendar has filed the pending moves.
//
// Ownership: the folder tree list outlives the updater; the project record is not owned and must
// stay alive while it is handed over (project records live as long as their list). Whoever
// created the updater deletes it; the destructor stops and awaits the thread.
//
// Threads: all disk work runs on the updater's own thread. SetStatusCallback, SetProject,
// RequestWalk and Stop may be called from any thread and only take short locks that the walk
// never holds while it works or reports. The walk pauses while the workers are locked (the
// worker-control event) and stops at its next step when a new walk is requested.
class TFileUpdaterEx : public core::TNorkaThreadBase {
 public:
  // The interval between two change reports, and the polling slices.
  static constexpr int64_t kReportIntervalMs = 5000;
  static constexpr int kIdleWaitMs = 500;
  static constexpr int kWorkerWaitMs = 100;
  static constexpr int kCalendarWaitMs = 5;

  explicit TFileUpdaterEx(engine::TFolderTreeList& folders);
  // Stops the thread and waits for it (processing UI events when called on the UI thread).
  ~TFileUpdaterEx() override;

  int32_t ThreadKind() const override { return core::tkFileUpdaterEx; }
  QString ThreadClassName() const override { return QStringLiteral("TFileUpdaterEx"); }

  // Set before Start; the callback lock guards it.
  void SetStatusCallback(TFileUpdaterCallback callback, void* owner);
  // Hands over the project whose source folder is followed (none stops following), and asks for
  // a walk. Any thread.
  void SetProject(engine::TKoujiItem* project);
  // Asks for a walk; a walk in progress stops at its next step and a new one starts. Any thread.
  void RequestWalk();
  // Stops the walk in progress without asking for another. Any thread.
  void CancelWalk();
  // Asks the thread to end and wakes it from its idle wait. Any thread; does not wait.
  void Stop();

  engine::TKoujiItem* Project() const;
  QString SourcePath() const;
  engine::TFolder* SourceRoot() const;
  bool WalkRequested() const;

  // Test seams, set before Start: the clock of the report spacing and a probe before each photo.
  void SetTickSource(TUpdaterTickSource source);
  void SetCheckHook(TUpdaterCheckHook hook);

 protected:
  void Execute() override;

 private:
  // Walking (file_updater_walk.cpp); all on the updater's thread.
  bool MayGoOn();
  void Walk();
  void TakeProjectChange();
  void ScanFolder(engine::TFolder* folder);
  // Files the photos of the tree that the records already know a shooting date for, before the
  // disk is looked at; returns how many it filed.
  int FileKnownPhotos(engine::TFolder* root);
  void CheckPhotos(const std::vector<engine::TCatalogItem*>& files);
  void CheckPhoto(engine::TCatalogItem* photo);
  // Takes the photos of the folder tree out of the calendar (marking them missing when the folder
  // is gone); returns how many left it.
  int Withdraw(engine::TFolder* folder, bool missing);
  void FolderLost(engine::TFolder* folder);
  void Report(int32_t kind);
  int64_t Tick() const;
  bool TakeWalkRequest();
  bool Cancelled() const;
  void ClearCancel();

  engine::TFolderTreeList& FFolders;
  TUpdaterTickSource FTickSource;
  TUpdaterCheckHook FCheckHook;

  mutable std::recursive_mutex FCallbackLock;
  TFileUpdaterCallback FCallback;
  void* FOwner = nullptr;

  mutable std::recursive_mutex FRequestLock;
  bool FWalkRequested = false;

  mutable std::recursive_mutex FCancelLock;
  bool FCancelled = false;

  // The project fields, the source path and the source root.
  mutable std::recursive_mutex FProjectLock;
  engine::TKoujiItem* FProject = nullptr;
  bool FProjectChanged = false;
  QString FSourcePath;
  engine::TFolder* FSourceRoot = nullptr;

  // Updater thread only.
  std::deque<engine::TFolder*> FFolderQueue;
  int64_t FLastReportTick = 0;
  int32_t FChangeCount = 0;
  bool FSourceLost = false;

  std::shared_ptr<platform::TNamedEvent> FDateChangeEvent;
  std::shared_ptr<platform::TNamedEvent> FWorkerControlEvent;
  // Never signalled while the thread should run: the idle wait; Stop sets it.
  std::shared_ptr<platform::TNamedEvent> FIdleEvent;
};

// The process-wide updater. Every operation takes the module's file-updater lock; a failure
// leaves as EFileUpdaterException "<operation> でエラーが発生しました。…". UI thread.

// Creates and starts the updater when none runs, with the engine's folder tree list.
void StartFileUpdater(TFileUpdaterCallback callback, void* owner, core::TProgressSink progressSink);
// The same with the given folder tree list.
void StartFileUpdater(engine::TFolderTreeList& folders, TFileUpdaterCallback callback, void* owner,
                      core::TProgressSink progressSink);
// Asks the updater to end, waits for it (processing UI events) and frees it.
void StopFileUpdater();
// Hands the project to the updater and asks for a walk.
void SetUpdaterProject(engine::TKoujiItem* project);
// Asks the updater for a walk.
void ResetFileUpdater();
// The running updater, or none.
TFileUpdaterEx* FileUpdater();

}  // namespace marlo::projects
