#pragma once

// A started engine in a private data home, a small world of photos, albums, history and
// projects on it, and snapshots of everything the data files carry, so that a test can compare
// the engine before a save with the engine after the next start.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <map>
#include <tuple>
#include <vector>

#include "core/file_functions.h"

namespace marlo::engine {

class TAlbum;
class TCatalogItem;
class TFolder;

// Everything the data files carry, in comparable form.
struct TEngineSnapshot {
  // Volume record of every root, as "type|serial|name|root".
  std::vector<QString> Roots;
  // Folder path -> flags byte and the photos' stream bytes by file name (item ID and calendar
  // byte zeroed: the save gives new IDs and the start files photos again).
  std::map<QString, std::pair<uint8_t, std::map<QString, QByteArray>>> Folders;
  // Album path -> type, location, flags, planned count, reserved fields and the members as
  // "photo path|value|tray order", sorted.
  std::map<QString, std::vector<QString>> Albums;
  // Photo path -> "type:album path" of its filled registration slots.
  std::map<QString, std::vector<QString>> Registrations;
  // "kind|path" of every history entry, in order.
  std::vector<QString> History;
  // "name|id|source|server" of every project, and the current project's ID.
  std::vector<QString> Projects;
  QString CurrentProject;
};
TEngineSnapshot TakeSnapshot();
void ExpectSameSnapshot(const TEngineSnapshot& a, const TEngineSnapshot& b);

// Volumes of the world (not mounted: folders are found by these records).
core::TDriveInfoRec DataVolume();
core::TDriveInfoRec CardVolume();
// A photo with every field of its record and texts set from seed.
TCatalogItem* AddPhoto(TFolder* folder, const QString& name, int seed);
// Builds the world on the started engine: three folders with photos (marks, corrections,
// registrations), a kept empty folder and an empty one the save purges, albums with members of
// several types (a destination tree with a planned count, a tray album the save prunes), a
// history and two projects. Returns the photos in creation order.
std::vector<TCatalogItem*> BuildWorld();
// Photo by full path in the engine's folder tree, or null.
TCatalogItem* PhotoAt(const QString& folderPath, const QString& name);

// Each test gets its own data home, registry and process log, and leaves the engine stopped.
class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString DataFolder() const { return FHome + QStringLiteral("/data/Dunmarsh/marlo/Data"); }
  QString DataPath(const QString& name) const { return DataFolder() + u'/' + name; }
  // The process log written since the test began.
  QString LogText() const;
  // Names in the data folder starting with prefix, sorted.
  QStringList DataFiles(const QString& prefix = QString()) const;
  // True when some file of the data folder holds exactly these bytes.
  bool SomeFileHolds(const QByteArray& bytes) const;

  QString FHome;
  QByteArray FOldData, FOldRegistry;
  bool FOpenedLog = false;
};

}  // namespace marlo::engine
