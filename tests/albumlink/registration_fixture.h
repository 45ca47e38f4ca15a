#pragma once

// A destination tree with real photo files for the registration tests:
// 仕分先 > 工区A > 1)基礎工 (p1.jpg, a.jpg from disk folder A) > 123)配筋 (a.jpg from disk folder
// B, p3.jpg with a comment), and 工区A > 2)舗装 (empty).

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "albumlink/album_test_support.h"
#include "albumlink/custom_album_register.h"
#include "engine/album.h"
#include "engine/folder.h"

namespace marlo::test {

class TRegistrationFixture : public TAlbumLinkRegistryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A JPEG of one grey level (no Exif: its date is its last-write time).
  static QByteArray GreyJpeg(int level, int width = 64, int height = 48);
  // The mean of the decoded picture's bytes.
  static double MeanLevel(const QString& path);
  engine::TCatalogItem* AddPhoto(engine::TFolder* folder, const QString& name, int level,
                                 double shootingDate);
  // Runs the worker to its end on this (the UI) thread's event loop and records its reports.
  void Run(albumlink::TCustomAlbumRegister& worker);
  // The statuses reported, and the progress values in order.
  std::vector<std::pair<int, int>> FReports;
  QStringList WorkFolders() const;
  // Called with every report after it was recorded (the worker waits meanwhile).
  std::function<void(albumlink::TCustomAlbumRegister& worker, int status)> FOnReport;

  QString FDataFolder;
  std::unique_ptr<engine::TFolder> FDiskA, FDiskB;
  engine::TAlbum* FRoot = nullptr;
  engine::TAlbum *FProject = nullptr, *FKiso = nullptr, *FHaikin = nullptr, *FHosou = nullptr;
  std::vector<engine::TCatalogItem*> FPhotos;
};

}  // namespace marlo::test
