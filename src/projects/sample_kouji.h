#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace marlo::core {
class TNorkaConfigItem;
}
namespace marlo::engine {
class TAlbum;
class TAlbumList;
}  // namespace marlo::engine

namespace marlo::projects {

// Makes (or finds) the project of a sample: rootName is its name and destination-root key,
// sourceFolder the sample-photo folder. True when a project record came back. The engine binds
// it to the project list's FindKoujiItem(rootName, sourceFolder, create, rootName).
using TSampleProjectMaker =
    std::function<bool(const QString& rootName, const QString& sourceFolder)>;

// One destination tree made from a sample master.
struct TSampleKoujiRoot {
  QString RootName;
  engine::TAlbum* Root = nullptr;
};

// The first-run sample projects: once per user (configuration flag "SampleKoujiInported"), each
// folder-structure file "*.fd" of the installed sample-photo folder (machine hive value
// "SamplePhoto") becomes a destination tree among the sort-destination albums and a project whose
// source folder is the sample-photo folder. Returns the number of projects found or made; 0 when
// the flag is set or the folder is missing. Any failure is swallowed: the count made so far
// stands. Sets the flag when the count is above 0 (the caller saves the configuration).
// Main thread (it changes albums), with nothing else changing the albums meanwhile.
int ImportSampleProjects(core::TNorkaConfigItem& config, engine::TAlbumList& albums,
                         const TSampleProjectMaker& makeProject);

// The full paths of the "*.fd" files of folder, in name order. Raises ESampleKoujiError
// ("ListupSampleFolders : ... Raised. (Directory not Exists. ( folder ))") for a missing folder.
void ListupSampleFolders(const QString& folder, QStringList& files);

// Builds the destination tree of one sample master among the sort-destination albums: the
// destination-root album named by the first line (made when missing), then the folders of the
// following lines under it (projects/folder_lines.h). Appends the root to roots; a file without
// folder lines yields nothing. Raises ESampleKoujiError ("CreateSampleKoujiAlbum : ... Raised.
// (...)") for a missing file or a missing list.
void CreateSampleKoujiAlbum(const QString& fileName, engine::TAlbumList& albums,
                            std::vector<TSampleKoujiRoot>* roots);

}  // namespace marlo::projects
