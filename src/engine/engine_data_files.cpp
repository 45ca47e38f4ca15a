// Saving the engine data files, the project list steps and the steps after loading.
#include "engine/engine_data_files.h"

#include <QDateTime>
#include <memory>
#include <vector>

#include "core/config_item.h"
#include "core/file_functions.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/data_file_header.h"
#include "engine/data_file_writer.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "engine/history_list.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"

namespace marlo::engine {

double DataFileSaveTime() {
  return core::QDateTimeToDateTime(QDateTime::currentDateTime());
}

namespace {

// The new folder file, written and synced to disk but not in place yet; null without the
// singletons.
std::unique_ptr<TDataFileWriter> WriteFolderFile(double saveTime) {
  TFolderTreeListEx* folders = NorkaFolders();
  if (folders == nullptr || NorkaConfig() == nullptr) return nullptr;
  // Empty folders nobody asked to keep are not worth a place in the file.
  std::vector<TFolderRoot*> roots;
  folders->GetRoots(roots);
  for (TFolderRoot* root : roots) root->PurgeDeleted(true, false);

  auto file = std::make_unique<TDataFileWriter>(NorkaConfig()->GetDataFileName());
  TDataFileHeader header;
  header.SaveTime = saveTime;
  WriteDataFileHeader(*file, header);
  int32_t count = 0;
  folders->WriteTo(*file, count);
  header.Count = count;
  file->SetPosition(0);
  WriteDataFileHeader(*file, header);
  file->Sync();
  return file;
}

// The new album file, likewise.
std::unique_ptr<TDataFileWriter> WriteAlbumFile(double saveTime) {
  TAlbumList* albums = NorkaAlbums();
  if (albums == nullptr || NorkaConfig() == nullptr) return nullptr;
  // Search results and the tray are made afresh in every session. What their photos' records
  // hold about other albums (retake request, copy state) is not theirs to clear.
  albums->PruneAlbums(albums->GetRootAlbum(2), atUnknown, true);
  albums->PruneAlbums(albums->GetRootAlbum(6), atUnknown, true);

  auto file = std::make_unique<TDataFileWriter>(NorkaConfig()->GetGroupFileName());
  TDataFileHeader header;
  header.SaveTime = saveTime;
  WriteDataFileHeader(*file, header);
  albums->WriteTo(*file);
  file->Sync();
  return file;
}

const QString kFolders = QStringLiteral("NorkaFolders");
const QString kAlbums = QStringLiteral("NorkaAlbums");

}  // namespace

void SaveFolders(double saveTime) {
  RunEngineStep(
      kFolders,
      [saveTime] {
        if (auto file = WriteFolderFile(saveTime)) file->Commit();
      },
      RaiseSaveError);
}

void SaveAlbums(double saveTime) {
  RunEngineStep(
      kAlbums,
      [saveTime] {
        if (auto file = WriteAlbumFile(saveTime)) file->Commit();
      },
      RaiseSaveError);
}

void SaveFoldersAndAlbums(double saveTime) {
  // Album members are written with the item IDs the folder file is given as it is written, so
  // the two files only make sense together. Both new versions are on disk before the first is
  // put in place; a start that finds the new folder file in place and the album file of the
  // same save still waiting beside it finishes the save (LoadFolders). A failure to write
  // either leaves both old versions in place.
  std::unique_ptr<TDataFileWriter> folders, albums;
  RunEngineStep(
      kFolders, [&] { folders = WriteFolderFile(saveTime); }, RaiseSaveError);
  RunEngineStep(
      kAlbums, [&] { albums = WriteAlbumFile(saveTime); }, RaiseSaveError);
  if (folders)
    RunEngineStep(
        kFolders, [&] { folders->Commit(); }, RaiseSaveError);
  if (albums)
    RunEngineStep(
        kAlbums, [&] { albums->Commit(); }, RaiseSaveError);
}

void SaveSubData() {
  RunEngineStep(
      QStringLiteral("SaveNorkaSubData"),
      [] {
        if (NorkaSubData() == nullptr || NorkaConfig() == nullptr) return;
        NorkaSubData()->SaveToFile(NorkaConfig()->GetSubDataFileName());
      },
      RaiseSaveError);
}

void SaveHistory(double saveTime) {
  RunEngineStep(
      QStringLiteral("NorkaHistorys"),
      [saveTime] {
        THistoryList* history = NorkaHistorys();
        if (history == nullptr || NorkaConfig() == nullptr) return;
        history->RemoveUnresolved();
        // The history is small: it is put together in memory and written in one piece.
        core::TMemoryStream body;
        TDataFileHeader header;
        header.SaveTime = saveTime;
        WriteDataFileHeader(body, header);
        history->WriteTo(body);
        std::vector<TCalendar*> flagged;
        if (NorkaCalendars() != nullptr) NorkaCalendars()->CollectFlaggedNodes(flagged);
        if (!flagged.empty()) {
          THistoryList kept;
          for (TCalendar* node : flagged) kept.Add(node);
          kept.WriteTo(body);
        }
        TDataFileWriter file(NorkaConfig()->GetHistoryFileName());
        file.WriteBuffer(body.Data().constData(), body.Size());
        file.Commit();
      },
      RaiseSaveError);
}

void ConvertOldProjects() {
  RunEngineStep(
      QStringLiteral("ConvertMarloKoujiData"),
      [] {
        if (NorkaSubData() == nullptr || NorkaConfig() == nullptr) return;
        ConvertMarloKoujiData(*NorkaSubData(), *NorkaConfig());
      },
      RaiseSetupError);
}

void SettleCurrentProject() {
  RunEngineStep(
      QStringLiteral("NorkaSubData"),
      [] {
        if (NorkaSubData() != nullptr) NorkaSubData()->SelectFirstIfNone();
      },
      RaiseSetupError);
}

}  // namespace marlo::engine
