// The process-wide source folder updater: its creation, stopping and the calls into it, all
// under the module's file-updater lock.

#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "core/errors.h"
#include "engine/class_name.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"
#include "projects/file_updater_ex.h"

namespace marlo::projects {

namespace {

// Created with the module, like the other process-wide locks. Recursive: a status handler that
// runs on the UI thread while StopFileUpdater waits there may call back in.
std::recursive_mutex GFileUpdaterLock;
TFileUpdaterEx* GFileUpdater = nullptr;

const QString kNotInitialized = QStringLiteral("アップデータが初期化されていません。");

// Runs one operation; whatever it raises leaves as EFileUpdaterException naming the operation.
template <class F>
void Guarded(const QString& operation, F&& body) {
  try {
    std::lock_guard guard(GFileUpdaterLock);
    body();
  } catch (const ENorkaException& e) {
    throw EFileUpdaterException(core::FormatErrorOccurred(operation, e));
  } catch (const std::exception& e) {
    throw EFileUpdaterException(
        QStringLiteral("%1 でエラーが発生しました。\r\n\r\n%2\r\n%3\r\n")
            .arg(operation, engine::DemangledClassName(typeid(e)), QString::fromUtf8(e.what())));
  }
}

TFileUpdaterEx& RunningUpdater() {
  if (GFileUpdater == nullptr) throw EFileUpdaterException(kNotInitialized);
  return *GFileUpdater;
}

void StartWith(engine::TFolderTreeList& folders, TFileUpdaterCallback& callback, void* owner,
               core::TProgressSink& progressSink) {
  if (GFileUpdater != nullptr) return;
  auto updater = std::make_unique<TFileUpdaterEx>(folders);
  updater->SetStatusCallback(std::move(callback), owner);
  // The updater reports its progress without being registered: the thread master's TerminateAll
  // must not reach it, only StopFileUpdater ends it.
  updater->SetProgressSink(std::move(progressSink));
  updater->Start();
  GFileUpdater = updater.release();
}

}  // namespace

void StartFileUpdater(TFileUpdaterCallback callback, void* owner,
                      core::TProgressSink progressSink) {
  Guarded(QStringLiteral("アップデータの初期化"), [&] {
    engine::TFolderTreeListEx* folders = engine::NorkaFolders();
    if (folders == nullptr)
      throw EFileUpdaterException(QStringLiteral("NorkaFolders が初期化されていません。"));
    StartWith(*folders, callback, owner, progressSink);
  });
}

void StartFileUpdater(engine::TFolderTreeList& folders, TFileUpdaterCallback callback, void* owner,
                      core::TProgressSink progressSink) {
  Guarded(QStringLiteral("アップデータの初期化"),
          [&] { StartWith(folders, callback, owner, progressSink); });
}

void StopFileUpdater() {
  Guarded(QStringLiteral("アップデータの終了"), [] {
    TFileUpdaterEx& updater = RunningUpdater();
    // The updater is owned here rather than freeing itself, so that the pointer never dangles
    // when its thread ends on its own. Waiting keeps the UI thread's events running: the
    // updater may be handing a status report to it.
    // It is forgotten first, so that a handler calling in meanwhile finds no updater.
    std::unique_ptr<TFileUpdaterEx> owned(&updater);
    GFileUpdater = nullptr;
    owned->Stop();
    owned->WaitFor();
  });
}

void SetUpdaterProject(engine::TKoujiItem* project) {
  Guarded(QStringLiteral("アップデータへのターゲットフォルダの設定"),
          [project] { RunningUpdater().SetProject(project); });
}

void ResetFileUpdater() {
  Guarded(QStringLiteral("アップデータのリセット"), [] { RunningUpdater().RequestWalk(); });
}

TFileUpdaterEx* FileUpdater() {
  std::lock_guard guard(GFileUpdaterLock);
  return GFileUpdater;
}

}  // namespace marlo::projects
