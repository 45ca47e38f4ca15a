#pragma once

// A started engine on the test's own data home and registry, with disk folders of photos below
// it: the common ground of the copy, move and registration tests (projects and windows).

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QString>
#include <array>
#include <vector>

#include "common/other_file_system.h"
#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "core/shell_file_operation.h"
#include "engine/catalog_item.h"
#include "engine/engine_folder_ops.h"
#include "engine/folder.h"
#include "engine/norka_engine.h"

namespace marlo::test {

class TSortingEngineFixture : public testing::Test {
 protected:
  void SetUp() override {
    FHome = MakeTempFolder(QStringLiteral("sorting"));
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
    test::SetDataHome((FHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
    engine::StartEngine();
    ASSERT_NE(engine::NorkaFolders(), nullptr);
    FDisk = FHome + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(FDisk));
  }
  void TearDown() override {
    core::SetShellFileTestHooks({});
    try {
      engine::StopEngine();
    } catch (...) {
    }
    test::SetDataHome(FOldData);
    qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
    for (const QByteArray& path : FCleanup) RemoveRawTree(path);
    RemoveRawTree(core::StringToAnsi(FHome));
  }

  static QByteArray Raw(const QString& path) { return core::StringToAnsi(path); }
  // A disk folder below the test's disk folder (made on disk) and its folder record.
  engine::TFolder* DiskFolder(const QString& relative) {
    const QString path = FDisk + u'/' + relative;
    EXPECT_TRUE(QDir().mkpath(path));
    return engine::GetFolderByPath(path);
  }
  // Writes a photo file into the folder and returns its record, found by a scan.
  engine::TCatalogItem* AddPhoto(engine::TFolder* folder, const QByteArray& name,
                                 const QByteArray& data, mode_t mode = 0644) {
    EXPECT_TRUE(WriteRaw(Raw(folder->Path()) + '/' + name, data, mode));
    std::vector<engine::TCatalogItem*> found;
    folder->SearchFiles(found);
    engine::TCatalogItem* item = folder->FindItem(core::AnsiToString(name));
    EXPECT_NE(item, nullptr) << name.constData();
    return item;
  }
  QByteArray FileOf(const engine::TFolder* folder, const QByteArray& name) const {
    return ReadRaw(Raw(folder->Path()) + '/' + name);
  }
  // A fresh folder on a second file system (memory), or empty when there is none.
  QString OtherFileSystemFolder() {
    const QByteArray folder = MakeOtherFileSystemFolder(Raw(FDisk), "marlo-sorting");
    if (!folder.isEmpty()) FCleanup.push_back(folder);
    return QString::fromLocal8Bit(folder);
  }
  // Below base: folders a and b, each with X.JPG and Y.JPG (contents in the order a/X, b/X, a/Y,
  // b/Y), and an empty destination; the photos come in that order, so each name meets the
  // other's copy.
  struct TNamesakes {
    engine::TFolder *A = nullptr, *B = nullptr, *Dest = nullptr;
    std::vector<engine::TCatalogItem*> Photos;
  };
  TNamesakes MakeNamesakes(const QString& base, const std::array<QByteArray, 4>& contents) {
    TNamesakes made;
    made.A = DiskFolder(base + QStringLiteral("/a"));
    made.B = DiskFolder(base + QStringLiteral("/b"));
    made.Dest = DiskFolder(base + QStringLiteral("/dst"));
    made.Photos = {AddPhoto(made.A, "X.JPG", contents[0]), AddPhoto(made.B, "X.JPG", contents[1]),
                   AddPhoto(made.A, "Y.JPG", contents[2]), AddPhoto(made.B, "Y.JPG", contents[3])};
    return made;
  }

  QString FHome, FDisk;
  QByteArray FOldData, FOldRegistry;
  std::vector<QByteArray> FCleanup;
};

}  // namespace marlo::test
