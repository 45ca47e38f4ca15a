#pragma once

// The engine lifecycle: the process-wide engine singletons and the steps that create, load,
// start, stop, save and free them. Every step runs on the UI thread under the one engine lock.
// The references are null before StartEngine and after StopEngine; users test them for null.

#include <QString>
#include <functional>
#include <memory>

#include "core/errors.h"

namespace marlo::core {
class TNorkaConfigItem;
class TThreadMaster;
}  // namespace marlo::core

namespace marlo::engine {

class TAlbumList;
class TCalendarRoot;
class TFolderTreeListEx;
class TFolderUpdateMaster;
class THistoryList;
class TImageCacheEX;
class TKoujiItems;

// The engine singletons. UI thread between StartEngine and StopEngine; workers may use the lists
// (each guards itself) while the engine runs.
core::TNorkaConfigItem* NorkaConfig();
core::TThreadMaster* NorkaThreadMaster();
TFolderTreeListEx* NorkaFolders();
TAlbumList* NorkaAlbums();
TCalendarRoot* NorkaCalendars();
THistoryList* NorkaHistorys();
TKoujiItems* NorkaSubData();
// Shared: a thumbnail worker that is still running keeps the cache alive after the engine let go.
std::shared_ptr<TImageCacheEX> NorkaImageCache();
TFolderUpdateMaster* FolderUpdateMaster();
TFolderUpdateMaster* AlbumUpdateMaster();
TFolderUpdateMaster* CalendarUpdateMaster();

// Creates, loads and starts the engine. A failure to create leaves here; failures of loading and
// of starting the masters are swallowed (the engine runs with what it has).
void StartEngine();
// Stops the masters, saves the data and frees the objects; each stage runs whatever happened
// before it, and the first failure is raised after all of them. Meant for the program's end: the
// photo records are left to the process's end rather than freed one by one (the next
// CreateEngineObjects of the same process frees them); FreeEngineObjects alone frees everything.
void StopEngine();

void CreateEngineObjects();
void LoadEngineData();
void StartEngineMasters();
void StopEngineMasters();
void SaveEngineData();
void FreeEngineObjects();

// The failure wrappers of the engine steps: each formats the caught exception with the component
// name and raises ENorkaEngineError.
[[noreturn]] void RaiseInitializeError(const ENorkaException& e, const QString& component);
[[noreturn]] void RaiseFinalizeError(const ENorkaException& e, const QString& component);
[[noreturn]] void RaiseLoadError(const ENorkaException& e, const QString& component);
[[noreturn]] void RaiseSaveError(const ENorkaException& e, const QString& component);
[[noreturn]] void RaiseSetupError(const ENorkaException& e, const QString& component);

// Runs one step; an exception derived from the common base is re-raised through the wrapper with
// the component name, anything else passes unchanged.
void RunEngineStep(const QString& component, const std::function<void()>& step,
                   void (*wrapper)(const ENorkaException&, const QString&));

}  // namespace marlo::engine
