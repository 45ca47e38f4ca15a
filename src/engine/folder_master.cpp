#include "engine/folder_master.h"

#include <QtDebug>
#include <atomic>
#include <memory>

#include "core/errors.h"

namespace marlo::engine {

TFolderWatcher::TFolderWatcher(TFolderMaster* master, QString name)
    : FMaster(master), FName(std::move(name)) {}

void TFolderWatcher::SetRealHandler(const TFolderChangeHandler& handler) {
  std::lock_guard guard(FLock);
  FRealHandler = handler;
}

TFolderChangeHandler TFolderWatcher::RealHandler() const {
  std::lock_guard guard(FLock);
  return FRealHandler;
}

void TFolderWatcher::Execute() {
  NameThreadForDebugging(QStringLiteral("TFolderWatcher") + FName);
  while (!Terminated()) {
    // Woken early by Terminate: the owner waits for this thread when it stops watching.
    SleepUnlessTerminated(100);
    const std::vector<TFolderEventRec> events = FMaster->TakeEvents();
    for (const TFolderEventRec& event : events) {
      if (Terminated()) break;
      // The handler is copied under the lock and called without it: the UI thread may install
      // a handler while this thread waits for it to run the delivery.
      const TFolderChangeHandler handler = RealHandler();
      if (!handler.Assigned()) continue;
      try {
        // Handlers are installed on the UI thread, where this delivery runs too: a handler taken
        // away while this thread waited (its master may be gone by now) is not called.
        Synchronize([&] {
          if (RealHandler() == handler)
            handler.Proc(handler.Context, event.Folder, event.Code, event.Parameter);
        });
      } catch (const std::exception& e) {
        // One failing delivery must not end the watching.
        qWarning("TFolderWatcher%s: %s", qUtf8Printable(FName), e.what());
      }
    }
  }
}

TFolderMaster::TFolderMaster(QString name) : FName(std::move(name)) {
  FWatcher = new TFolderWatcher(this, FName);
  FWatcher->Start();
}

TFolderMaster::~TFolderMaster() {
  if (FWatcher != nullptr) {
    FWatcher->Terminate();
    FWatcher->WaitFor();
    delete FWatcher;
    FWatcher = nullptr;
  }
}

void TFolderMaster::QueueEvent(TCustomFolder* folder, TFolderUpdateType code, intptr_t parameter) {
  std::lock_guard guard(FLock);
  FQueue.push_back({folder, code, parameter});
}

void TFolderMaster::QueueProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                              intptr_t parameter) {
  static_cast<TFolderMaster*>(context)->QueueEvent(folder, code, parameter);
}

std::vector<TFolderEventRec> TFolderMaster::TakeEvents() {
  std::lock_guard guard(FLock);
  std::vector<TFolderEventRec> taken;
  taken.swap(FQueue);
  return taken;
}

namespace {

struct TMasterSlot {
  std::recursive_mutex Lock;
  std::unique_ptr<TFolderMaster> Master;
  const char* Name;
};

// The slots are never destroyed: a folder or album list that is still alive when the process
// exits (the display went away, exit() from a library) frees its master from its own destructor,
// which may run after the slot's would have.
TMasterSlot& FolderSlot() {
  static auto* slot = new TMasterSlot{{}, nullptr, "(Folder)"};
  return *slot;
}

TMasterSlot& AlbumSlot() {
  static auto* slot = new TMasterSlot{{}, nullptr, "(Album)"};
  return *slot;
}

std::atomic<TShutdownErrorReporter> GShutdownReporter{nullptr};

void CreateMaster(TMasterSlot& slot) {
  std::lock_guard guard(slot.Lock);
  if (!slot.Master) slot.Master = std::make_unique<TFolderMaster>(QString::fromLatin1(slot.Name));
}

void FreeMaster(TMasterSlot& slot) {
  std::lock_guard guard(slot.Lock);
  try {
    slot.Master.reset();
  } catch (const EFolderMasterException& e) {
    if (TShutdownErrorReporter reporter = GShutdownReporter.load())
      reporter(QStringLiteral("終了エラー"), e.Message());
    else
      qWarning("%s", e.what());
  }
}

void InstallHandler(TMasterSlot& slot, TFolderChangeHandler& handler) {
  std::lock_guard guard(slot.Lock);
  if (!slot.Master) return;
  TFolderWatcher* watcher = slot.Master->Watcher();
  if (watcher == nullptr)
    throw EFolderMasterException(QStringLiteral("フォルダの監視スレッドが初期化されていません。"));
  watcher->SetRealHandler(handler);
  if (handler.Assigned()) handler = slot.Master->QueueHandler();
}

}  // namespace

void CreateFolderMaster() {
  CreateMaster(FolderSlot());
}
void CreateAlbumMaster() {
  CreateMaster(AlbumSlot());
}
void FreeFolderMaster() {
  FreeMaster(FolderSlot());
}
void FreeAlbumMaster() {
  FreeMaster(AlbumSlot());
}

TFolderMaster* FolderMaster() {
  std::lock_guard guard(FolderSlot().Lock);
  return FolderSlot().Master.get();
}

TFolderMaster* AlbumMaster() {
  std::lock_guard guard(AlbumSlot().Lock);
  return AlbumSlot().Master.get();
}

void InstallFolderHandler(TFolderChangeHandler& handler) {
  InstallHandler(FolderSlot(), handler);
}
void InstallAlbumHandler(TFolderChangeHandler& handler) {
  InstallHandler(AlbumSlot(), handler);
}

void InstallShutdownErrorReporter(TShutdownErrorReporter reporter) {
  GShutdownReporter.store(reporter);
}

}  // namespace marlo::engine
