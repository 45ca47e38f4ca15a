#pragma once

// Common ground of the album link tests: a private registry and data home per test, and
// installed editions of the album application made from small stand-in files.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace marlo::test {

// Writes a file, making its folder first.
bool WriteFile(const QString& path, const QByteArray& data);
// Text as UTF-16LE with the byte order mark FF FE.
QByteArray Utf16Le(const QString& text, bool mark = true);
// An album folder of the older edition: "MMalbum" (the UTF-16 variant when unicode) holding the
// name, and "kphotoInf.ini" with the levels when there are any. Returns the folder.
QString MakeClassicAlbum(const QString& bookShelf, const QString& folderName, const QString& name,
                         const QStringList& levels = {}, bool unicode = true);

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
