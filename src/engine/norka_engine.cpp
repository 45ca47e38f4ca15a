#include "engine/norka_engine.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "core/config_item.h"
#include "core/file_functions.h"
#include "core/thread_master.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/calendar_master.h"
#include "engine/catalog_update_master.h"
#include "engine/data_file_keeper.h"
#include "engine/data_file_report.h"
#include "engine/engine_data_files.h"
#include "engine/folder_master.h"
#include "engine/folder_tree_list.h"
#include "engine/folder_update_master.h"
#include "engine/history_list.h"
#include "engine/image_cache_ex.h"
#include "engine/kouji_items.h"

namespace marlo::engine {

namespace {

std::recursive_mutex& EngineLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::unique_ptr<core::TNorkaConfigItem> GConfig;
std::unique_ptr<core::TThreadMaster> GThreadMaster;
std::unique_ptr<TFolderTreeListEx> GFolders;
// The folder tree of an engine stopped at the program's end: its records are not taken apart one
// by one (a million of them take longer than saving them), the process's end frees them. Freed
// when another engine of the same process is created. A plain pointer, so that nothing frees it
// while the process ends.
TFolderTreeListEx* GFoldersLeftAtExit = nullptr;
std::unique_ptr<TAlbumList> GAlbums;
TCalendarRoot* GCalendars = nullptr;  // the shared calendar root, held by one reference
std::unique_ptr<THistoryList> GHistorys;
std::unique_ptr<TKoujiItems> GSubData;
std::shared_ptr<TImageCacheEX> GImageCache;
std::unique_ptr<TFolderUpdateMaster> GFolderUpdateMaster;
std::unique_ptr<TFolderUpdateMaster> GAlbumUpdateMaster;
std::unique_ptr<TFolderUpdateMaster> GCalendarUpdateMaster;

QString WrapperText(const char* format, const ENorkaException& e, const QString& component) {
  return QString::fromUtf8(format).arg(component, e.ClassName(), e.Message());
}

// Makes sure an engine folder exists, creating it with all missing parents.
void ForceEngineFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return;
  if (!core::ForceFolder(folder) || !QFileInfo(folder).isDir())
    throw ENorkaEngineError(QStringLiteral("データフォルダの作成に失敗しました。\r\n( %1 )")
                                .arg(core::WithTrailingDelimiter(folder)));
}

// Runs the steps of a stage one after another. A failing step does not keep the later ones from
// running: a data file that could not be loaded or saved must not cost the others theirs. The
// first failure is raised when the stage is done.
class TStageRunner {
 public:
  void Run(const std::function<void()>& step) {
    try {
      step();
    } catch (const ENorkaException&) {
      if (!FFirst) FFirst = std::current_exception();
    }
  }
  void Finish() {
    if (FFirst) std::rethrow_exception(FFirst);
  }

 private:
  std::exception_ptr FFirst;
};

// Whether anything stands where a data file or its ".bak" belongs (a file, or a folder or the
// like that the load will move aside).
bool AnyDataFilePresent() {
  for (const QString& name : {GConfig->GetDataFileName(), GConfig->GetGroupFileName(),
                              GConfig->GetSubDataFileName(), GConfig->GetHistoryFileName()})
    for (const QString& path : {name, TDataFileKeeper::BakName(name)})
      if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) return true;
  return false;
}

}  // namespace

core::TNorkaConfigItem* NorkaConfig() {
  return GConfig.get();
}
core::TThreadMaster* NorkaThreadMaster() {
  return GThreadMaster.get();
}
TFolderTreeListEx* NorkaFolders() {
  return GFolders.get();
}
TAlbumList* NorkaAlbums() {
  return GAlbums.get();
}
TCalendarRoot* NorkaCalendars() {
  return GCalendars;
}
THistoryList* NorkaHistorys() {
  return GHistorys.get();
}
std::shared_ptr<TImageCacheEX> NorkaImageCache() {
  return GImageCache;
}
TKoujiItems* NorkaSubData() {
  return GSubData.get();
}
TFolderUpdateMaster* FolderUpdateMaster() {
  return GFolderUpdateMaster.get();
}
TFolderUpdateMaster* AlbumUpdateMaster() {
  return GAlbumUpdateMaster.get();
}
TFolderUpdateMaster* CalendarUpdateMaster() {
  return GCalendarUpdateMaster.get();
}

void RaiseInitializeError(const ENorkaException& e, const QString& component) {
  throw ENorkaEngineError(
      WrapperText("%1 の初期化に失敗しました。\r\n\r\n%2\r\n%3\r\n", e, component));
}

void RaiseFinalizeError(const ENorkaException& e, const QString& component) {
  throw ENorkaEngineError(
      WrapperText("%1 の解放に失敗しました。\r\n\r\n%2\r\n%3\r\n", e, component));
}

void RaiseLoadError(const ENorkaException& e, const QString& component) {
  throw ENorkaEngineError(
      WrapperText("%1 のデータの読込に失敗しました。\r\n\r\n%2\r\n%3\r\n", e, component));
}

void RaiseSaveError(const ENorkaException& e, const QString& component) {
  throw ENorkaEngineError(
      WrapperText("%1 のデータの保存に失敗しました。\r\n\r\n%2\r\n%3\r\n", e, component));
}

void RaiseSetupError(const ENorkaException& e, const QString& component) {
  throw ENorkaEngineError(
      WrapperText("%1 のデータのセットアップに失敗しました。\r\n\r\n%2\r\n%3\r\n", e, component));
}

void RunEngineStep(const QString& component, const std::function<void()>& step,
                   void (*wrapper)(const ENorkaException&, const QString&)) {
  try {
    step();
  } catch (const ENorkaException& e) {
    wrapper(e, component);
  }
}

void CreateEngineObjects() {
  std::lock_guard guard(EngineLock());
  delete GFoldersLeftAtExit;
  GFoldersLeftAtExit = nullptr;
  // What an earlier engine of this process learned about the data files is stale now.
  TDataFileKeeper::Instance().Reset();
  TDataFileLoadReport::Instance().Reset();
  RunEngineStep(
      QStringLiteral("NorkaEngine"),
      [] {
        RunEngineStep(
            QStringLiteral("NorkaConfigItem"),
            [] { GConfig = std::make_unique<core::TNorkaConfigItem>(); }, RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaDataFolder"),
            [] {
              ForceEngineFolder(GConfig->GetDataFolder());
              ForceEngineFolder(GConfig->GetFoldersFolder());
              ForceEngineFolder(GConfig->GetXMLFolder());
            },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaFolders"),
            [] { GFolders = std::make_unique<TFolderTreeListEx>(); }, RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaAlbums"), [] { GAlbums = std::make_unique<TAlbumList>(); },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaCalendars"),
            [] {
              GCalendars = AcquireCalendarRoot(
                  TFolderChangeHandler(), core::QDateTimeToDateTime(QDateTime::currentDateTime()));
            },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaHistorys"), [] { GHistorys = std::make_unique<THistoryList>(); },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaSubData"), [] { GSubData = std::make_unique<TKoujiItems>(); },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaImageCache"),
            [] { GImageCache = std::make_shared<TImageCacheEX>(GConfig->GetDataFolder()); },
            RaiseInitializeError);
      },
      RaiseInitializeError);
}

void LoadEngineData() {
  std::lock_guard guard(EngineLock());
  RunEngineStep(
      QStringLiteral("NorkaEngine"),
      [] {
        TStageRunner stage;
        stage.Run([] {
          RunEngineStep(
              QStringLiteral("NorkaConfigItem"), [] { GConfig->LoadFromRegistry(); },
              RaiseLoadError);
        });
        // Whatever of the data files is there is loaded, each file on its own (a missing or
        // damaged one gives way to its ".bak"): a missing folder file must not cost the albums,
        // projects and history, which the next save would otherwise write over empty. Only a
        // first run, without any of them, loads nothing.
        if (AnyDataFilePresent()) {
          stage.Run(LoadFolders);
          stage.Run(LoadAlbums);
          stage.Run(LoadSubData);
          stage.Run(LinkItems);
          stage.Run(ConvertOldProjects);
          stage.Run(SettleCurrentProject);
          stage.Run(LoadHistory);
        }
        stage.Finish();
      },
      RaiseLoadError);
}

void StartEngineMasters() {
  std::lock_guard guard(EngineLock());
  RunEngineStep(
      QStringLiteral("NorkaEngine"),
      [] {
        RunEngineStep(
            QStringLiteral("NorkaFolderUpdateMaster"),
            [] {
              GFolderUpdateMaster = std::make_unique<TFolderUpdateMaster>();
              GFolders->SetChangeHandler(GFolderUpdateMaster->DispatchHandler());
            },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaAlbumUpdateMaster"),
            [] {
              GAlbumUpdateMaster = std::make_unique<TFolderUpdateMaster>();
              GAlbums->SetChangeHandler(GAlbumUpdateMaster->DispatchHandler());
            },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaCalendarUpdateMaster"),
            [] {
              GCalendarUpdateMaster = std::make_unique<TFolderUpdateMaster>();
              GCalendars->SetChangeHandler(GCalendarUpdateMaster->DispatchHandler());
            },
            RaiseInitializeError);
        RunEngineStep(
            QStringLiteral("NorkaThreadMaster"),
            [] { GThreadMaster = std::make_unique<core::TThreadMaster>(); }, RaiseInitializeError);
      },
      RaiseInitializeError);
}

void StopEngineMasters() {
  std::lock_guard guard(EngineLock());
  RunEngineStep(
      QStringLiteral("NorkaEngine"),
      [] {
        // Each list stops sending before its master goes; nothing is delivered afterwards.
        RunEngineStep(
            QStringLiteral("FFolderUpdateMaster"),
            [] {
              if (GFolders) GFolders->SetChangeHandler(TFolderChangeHandler());
              GFolderUpdateMaster.reset();
            },
            RaiseFinalizeError);
        RunEngineStep(
            QStringLiteral("FAlbumUpdateMaster"),
            [] {
              if (GAlbums) GAlbums->SetChangeHandler(TFolderChangeHandler());
              GAlbumUpdateMaster.reset();
            },
            RaiseFinalizeError);
        RunEngineStep(
            QStringLiteral("FCalendarUpdateMaster"),
            [] {
              if (GCalendars) GCalendars->SetChangeHandler(TFolderChangeHandler());
              GCalendarUpdateMaster.reset();
            },
            RaiseFinalizeError);
        RunEngineStep(
            QStringLiteral("NorkaThreadMaster"),
            [] {
              if (!GThreadMaster) return;
              GThreadMaster->Shutdown();
              GThreadMaster.reset();
            },
            RaiseFinalizeError);
      },
      RaiseFinalizeError);
}

void SaveEngineData() {
  std::lock_guard guard(EngineLock());
  RunEngineStep(
      QStringLiteral("NorkaEngine"),
      [] {
        TStageRunner stage;
        stage.Run([] {
          RunEngineStep(
              QStringLiteral("NorkaConfigItem"),
              [] {
                if (GConfig) GConfig->SaveToRegistry();
              },
              RaiseSaveError);
        });
        // The folder file and the album file of one save carry the same time: that is how a
        // load knows they belong together.
        const double saveTime = DataFileSaveTime();
        stage.Run([&] { SaveFoldersAndAlbums(saveTime); });
        stage.Run(SaveSubData);
        stage.Run([&] { SaveHistory(saveTime); });
        stage.Finish();
      },
      RaiseSaveError);
}

void FreeEngineObjects() {
  std::lock_guard guard(EngineLock());
  // Queued photo events refer to records without owning them: they are dropped before any
  // record can go. (The folder and album masters go first inside their lists.)
  StopCatalogUpdateDelivery();
  TStageRunner stage;
  GImageCache.reset();
  stage.Run([] {
    RunEngineStep(
        QStringLiteral("NorkaSubData"), [] { GSubData.reset(); }, RaiseFinalizeError);
  });
  GHistorys.reset();
  if (GCalendars != nullptr) ReleaseCalendarRoot(GCalendars);
  GAlbums.reset();
  GFolders.reset();
  GConfig.reset();
  stage.Finish();
}

// The tree keeps its records but stops sending and watching, as its destructor would.
void LeaveFolderTreeForExit() {
  std::lock_guard guard(EngineLock());
  if (!GFolders) return;
  GFolders->SetChangeHandler(TFolderChangeHandler());
  FreeFolderMaster();
  delete GFoldersLeftAtExit;
  GFoldersLeftAtExit = GFolders.release();
}

void StartEngine() {
  CreateEngineObjects();
  try {
    LoadEngineData();
  } catch (const ENorkaEngineError&) {
    // the engine runs with what was loaded before the failure
  }
  try {
    StartEngineMasters();
  } catch (const ENorkaEngineError&) {
    // a master that failed to start is missing; its users test for null
  }
}

void StopEngine() {
  std::exception_ptr first;
  const auto stage = [&first](void (*step)()) {
    try {
      step();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  stage(StopEngineMasters);
  stage(SaveEngineData);
  // What is saved now is all the process still needs of the records.
  stage(LeaveFolderTreeForExit);
  stage(FreeEngineObjects);
  if (first) std::rethrow_exception(first);
}

}  // namespace marlo::engine
