#pragma once

// Common ground of the album link tests: a private registry and data home per test, and
// installed editions of the album application made from small stand-in files.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace marlo::test {

class TAlbumLinkRegistryFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An older edition: a folder with "KHollin.EXE" (a version resource with this file version
  // and "Product " + display name) unless exe is false, and a machine uninstall entry whose
  // uninstall string names a program in that folder. Returns the folder.
  QString InstallClassic(const QString& keyName, const QString& displayName,
                         const QString& fileVersion, bool exe);
  // The current edition: a folder with "TESM.exe" named by "InstallPath". Returns the folder.
  QString InstallNova(const QByteArray& program = QByteArray("#!/bin/sh\n"));

  QString FHome;
  QByteArray FOldData, FOldRegistry;
};

}  // namespace marlo::test
