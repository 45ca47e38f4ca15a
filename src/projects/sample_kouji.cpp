/*
 * Turns each folder-structure master file of a sample-photo folder into a destination tree among
 * the sort-destination albums, then asks the caller's maker for one project per distinct tree.
 * ImportSampleProjects drives the flow: ListupSampleFolders yields the ".fd" paths in name order,
 * CreateSampleKoujiAlbum builds one tree per file and appends its root, and roots already seen are
 * skipped before projects are made. Each helper rewraps an ENorkaException as ESampleKoujiError
 * prefixed with its own name, while the import swallows any exception and keeps its count.
 */
#include "projects/sample_kouji.h"

#include <algorithm>

#include "core/config_item.h"
#include "core/errors.h"
#include "core/file_access.h"
#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "projects/folder_data_file.h"
#include "projects/folder_lines.h"

namespace marlo::projects {

namespace {

// Every sample root is found or made under this album type, so all samples share one set of
// destination albums.
constexpr int kSortTargetAlbumType = 9;  // "仕分先"

}  // namespace

void ListupSampleFolders(const QString& folder, QStringList& files) {
  try {
    std::vector<core::TFolderEntry> entries;
    if (!core::IsFolder(folder) || !core::ListFolder(folder, entries))
      throw ESampleKoujiError(QStringLiteral("Directory not Exists. ( %1 )").arg(folder));
    // Sorting with CompareFileNames before filtering makes masters, and the roots they append,
    // follow file-name order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return core::CompareFileNames(a.Name, b.Name) < 0;
    });
    const QString base = core::WithTrailingDelimiter(folder);
    for (const core::TFolderEntry& entry : entries)
      if (entry.Kind == core::TEntryKind::ekFile &&
          entry.Name.endsWith(QStringLiteral(".fd"), Qt::CaseInsensitive))
        files.append(base + entry.Name);
  } catch (const ENorkaException& e) {
    throw ESampleKoujiError(core::FormatRaisedColon(QStringLiteral("ListupSampleFolders"), e));
  }
}

void CreateSampleKoujiAlbum(const QString& fileName, engine::TAlbumList& albums,
                            std::vector<TSampleKoujiRoot>* roots) {
  try {
    if (roots == nullptr) throw ESampleKoujiError(QStringLiteral("ALines = nil"));
    if (!core::IsRegularFile(fileName))
      throw ESampleKoujiError(QStringLiteral("File not Exists. ( %1 )").arg(fileName));
    QStringList lines1, lines2;
    ReadFolderDataFile(fileName, &lines1, &lines2, nullptr);
    // The folder lines come back in lines2; without them the file adds no root.
    if (lines2.isEmpty()) return;
    const QString rootName = FolderLinesRootName(lines2);
    // An existing root of that name is returned rather than duplicated, so two masters naming one
    // root give the same pointer, which the import uses to de-duplicate.
    engine::TAlbum* root = albums.FindOrCreateAlbumByPath(kSortTargetAlbumType, rootName);
    if (root == nullptr) return;
    AddFolderLines(lines2, root);
    roots->push_back({rootName, root});
  } catch (const ENorkaException& e) {
    throw ESampleKoujiError(core::FormatRaisedColon(QStringLiteral("CreateSampleKoujiAlbum"), e));
  }
}

int ImportSampleProjects(core::TNorkaConfigItem& config, engine::TAlbumList& albums,
                         const TSampleProjectMaker& makeProject) {
  if (config.SampleKoujiInported()) return 0;
  const QString folder = config.GetSamplePhoto();
  if (folder.isEmpty() || !core::IsFolder(folder)) return 0;
  // Trailing delimiters are stripped unless that leaves nothing: "C:\Samples\" becomes
  // "C:\Samples", while a folder made only of delimiters is kept as given.
  const QString sourceFolder = core::StripTrailingDelimiters(folder).isEmpty()
                                   ? folder
                                   : core::StripTrailingDelimiters(folder);
  int count = 0;
  try {
    QStringList files;
    ListupSampleFolders(sourceFolder, files);
    std::vector<TSampleKoujiRoot> roots;
    for (const QString& file : files) CreateSampleKoujiAlbum(file, albums, &roots);
    // Two masters with one root name share their destination tree and their project.
    std::vector<engine::TAlbum*> done;
    for (const TSampleKoujiRoot& root : roots) {
      if (std::find(done.begin(), done.end(), root.Root) != done.end()) continue;
      done.push_back(root.Root);
      // A project counts only when the maker returns true; an empty maker counts none.
      if (makeProject && makeProject(root.RootName, sourceFolder)) ++count;
    }
  } catch (const std::exception&) {
    // A failed import leaves what was made; the count so far stands.
  }
  // The flag is set only when a project came back, so a run that made none is tried again next
  // time.
  if (count > 0) config.SetSampleKoujiInported(true);
  return count;
}

}  // namespace marlo::projects
