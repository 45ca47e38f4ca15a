#include "engine/norka_engine.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <mutex>

#include "core/config_item.h"
#include "core/file_functions.h"
#include "core/thread_master.h"

namespace marlo::engine {

namespace {

std::recursive_mutex& EngineLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::unique_ptr<core::TNorkaConfigItem> GConfig;
std::unique_ptr<core::TThreadMaster> GThreadMaster;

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

}  // namespace

core::TNorkaConfigItem* NorkaConfig() {
  return GConfig.get();
}
core::TThreadMaster* NorkaThreadMaster() {
  return GThreadMaster.get();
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
        // The folder tree list, album list, calendar root, history list, project list and thumbnail
        // cache are created here, in this order, as each of them joins the engine.
      },
      RaiseInitializeError);
}

void LoadEngineData() {
  std::lock_guard guard(EngineLock());
  RunEngineStep(
      QStringLiteral("NorkaEngine"),
      [] {
        RunEngineStep(
            QStringLiteral("NorkaConfigItem"), [] { GConfig->LoadFromRegistry(); }, RaiseLoadError);
        // Only with a folder file do the other data files count: a first run loads nothing else
        // even when stray album, project or history files are present.
        if (!QFileInfo::exists(GConfig->GetDataFileName())) return;
        // Folder tree, albums, projects, the album links of the photo records and the history are
        // loaded here, in this order, as each of them joins the engine.
      },
      RaiseLoadError);
}

void StartEngineMasters() {
  std::lock_guard guard(EngineLock());
  RunEngineStep(
      QStringLiteral("NorkaEngine"),
      [] {
        // The folder, album and calendar update masters start here once their lists exist.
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
        RunEngineStep(
            QStringLiteral("NorkaConfigItem"),
            [] {
              if (GConfig) GConfig->SaveToRegistry();
            },
            RaiseSaveError);
        // The folder file, then the album file, then the project and history files are saved here
        // as each of them joins the engine.
      },
      RaiseSaveError);
}

void FreeEngineObjects() {
  std::lock_guard guard(EngineLock());
  // Thumbnail cache, project list, history, calendar, albums and the folder tree are freed here
  // first, in this order, as each of them joins the engine; the configuration goes last.
  GConfig.reset();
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
  stage(FreeEngineObjects);
  if (first) std::rethrow_exception(first);
}

}  // namespace marlo::engine
