#pragma once

// The engine data files in the data folder: the folder file "NorkaData.tdb", the album file
// "NorkaGroup.tdb", the project list "NorkaSubData.tdb" and the history file
// "NorkaHistory.tdb". Each operation works on the engine singletons and wraps its failures with
// its component name; they run on the UI thread under the engine lock, inside LoadEngineData
// and SaveEngineData (tests call them directly on a created engine). Missing singletons are
// skipped.
//
// Every save replaces its file atomically and keeps the previous good version as "<file>.bak"
// (TDataFileWriter, TDataFileKeeper). A file that does not load completely is kept beside the
// data files, and its ".bak" is used when that loads. The folder file and the album file of one
// save carry the same save time in their headers: album members are linked by the item IDs of
// the folder file they were written with, so a load that finds a folder file and an album file
// that do not belong together takes the ".bak" pair that does, or else keeps the albums without
// their members.

#include <QString>
#include <cstdint>

namespace marlo::engine {

struct TItemArray;

// The time a save writes into its headers: now, as a date-time double.
double DataFileSaveTime();

// Purges the empty unflagged folders of every root, then writes the folder file: header (with
// the number of items written), marker, roots. "NorkaFolders".
void SaveFolders(double saveTime);
// Reads the folder file into the folder tree list (see above for damaged files and the pairing
// with the album file); a wrong marker without a usable ".bak" raises the marker error.
// "NorkaFolders".
void LoadFolders();
// Prunes the albums below the roots of types 2 and 6, then writes the album file. "NorkaAlbums".
void SaveAlbums(double saveTime);
// Writes both files as one commit: the new folder file and album file are synced to disk
// before either replaces its old version, the folder file first. A start that finds the new
// folder file without its album file in place puts the waiting album file in place first.
void SaveFoldersAndAlbums(double saveTime);
// Reads the album file that belongs to the loaded folder file. "NorkaAlbums".
void LoadAlbums();
// The project list saves itself ("SaveNorkaSubData") / loads itself when its file exists
// ("LoadNorkaSubData").
void SaveSubData();
void LoadSubData();
// Drops the entries without folder, then writes the history list and, when any calendar folder
// is flagged to be kept, the list of those. "NorkaHistorys".
void SaveHistory(double saveTime);
// Reads the history list and sets the keep flag of the calendar folders of the second list.
// "NorkaHistorys".
void LoadHistory();
// After loading: resolves the album members through the item IDs (when the album file belongs to
// the folder file), takes every photo out of the calendar (the workers file them again) and
// resets the thumbnail bookkeeping of the sizes the thumbnail cache made anew.
void LinkItems();
// With an empty project list, one project per entry of the configuration's server list.
// "ConvertMarloKoujiData".
void ConvertOldProjects();
// The first project becomes current when none is.
void SettleCurrentProject();

}  // namespace marlo::engine
