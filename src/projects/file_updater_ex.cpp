#include "projects/file_updater_ex.h"

#include <chrono>

#include "core/worker_control.h"
#include "engine/calendar_master.h"
#include "engine/kouji_item.h"
#include "platform/named_event.h"

namespace marlo::projects {

TFileUpdaterEx::TFileUpdaterEx(engine::TFolderTreeList& folders)
    : FFolders(folders),
      FWorkerControlEvent(core::WorkerControlEvent()),
      FIdleEvent(platform::TNamedEvent::Create(QString(), true, false)) {
  // The calendar's event: signalled while date changes wait to be filed. Opened here so that it
  // exists for the whole life of the thread, whichever of the two comes first.
  CreateNamedEvent(engine::ExifDateChangingEventName());
  FDateChangeEvent = platform::TNamedEvent::Open(engine::ExifDateChangingEventName());
}

TFileUpdaterEx::~TFileUpdaterEx() {
  // The thread uses this object's fields until Execute returns: stop it before they go.
  Stop();
  WaitFor();
}

void TFileUpdaterEx::SetStatusCallback(TFileUpdaterCallback callback, void* owner) {
  std::lock_guard guard(FCallbackLock);
  FCallback = std::move(callback);
  FOwner = owner;
}

void TFileUpdaterEx::SetProject(engine::TKoujiItem* project) {
  {
    std::lock_guard guard(FProjectLock);
    FProject = project;
    FProjectChanged = true;
  }
  RequestWalk();
}

void TFileUpdaterEx::RequestWalk() {
  std::lock_guard guard(FRequestLock);
  FWalkRequested = true;
}

bool TFileUpdaterEx::TakeWalkRequest() {
  std::lock_guard guard(FRequestLock);
  const bool requested = FWalkRequested;
  FWalkRequested = false;
  return requested;
}

bool TFileUpdaterEx::WalkRequested() const {
  std::lock_guard guard(FRequestLock);
  return FWalkRequested;
}

void TFileUpdaterEx::CancelWalk() {
  std::lock_guard guard(FCancelLock);
  FCancelled = true;
}

bool TFileUpdaterEx::Cancelled() const {
  std::lock_guard guard(FCancelLock);
  return FCancelled;
}

void TFileUpdaterEx::ClearCancel() {
  std::lock_guard guard(FCancelLock);
  FCancelled = false;
}

void TFileUpdaterEx::Stop() {
  Terminate();
  FIdleEvent->Set();
}

engine::TKoujiItem* TFileUpdaterEx::Project() const {
  std::lock_guard guard(FProjectLock);
  return FProject;
}

QString TFileUpdaterEx::SourcePath() const {
  std::lock_guard guard(FProjectLock);
  return FSourcePath;
}

engine::TFolder* TFileUpdaterEx::SourceRoot() const {
  std::lock_guard guard(FProjectLock);
  return FSourceRoot;
}

void TFileUpdaterEx::SetTickSource(TUpdaterTickSource source) {
  FTickSource = std::move(source);
}

void TFileUpdaterEx::SetCheckHook(TUpdaterCheckHook hook) {
  FCheckHook = std::move(hook);
}

int64_t TFileUpdaterEx::Tick() const {
  if (FTickSource) return FTickSource();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TFileUpdaterEx::Execute() {
  NameThread();
  try {
    RequestWalk();
    while (!Terminated()) {
      if (TakeWalkRequest()) {
        FLastReportTick = Tick();
        try {
          Report(usWalkStarted);
          Walk();
        } catch (...) {
          // A failing walk ends quietly; the next request starts over from the source root.
        }
        Report(usWalkEnded);
      }
      if (Cancelled()) ClearCancel();
      if (Terminated()) break;
      // A request that stopped the walk just now starts the next walk at once.
      if (WalkRequested()) continue;
      if (FIdleEvent->Wait(kIdleWaitMs)) break;
    }
  } catch (...) {
    // The updater ends quietly; its owner still stops and frees it.
  }
}

}  // namespace marlo::projects
