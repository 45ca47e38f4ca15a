/*
 * Tests the sample-data tool, run as a separate process, together with the program code that reads
 * its output. Outlines become master files whose titles and tree lines are read back, broken
 * outlines are refused with a message naming the line, and an install lays out sample photos,
 * records their folder in the configuration and lets two sample projects be imported. Resources
 * locates the source tree and MakeSamples runs the tool, capturing its output.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "common/test_support.h"
#include "core/config_item.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "imaging/exif_item.h"
#include "platform/registry.h"
#include "projects/folder_data_file.h"
#include "projects/sample_kouji.h"

namespace marlo::projects {
namespace {

QString Resources() {
  // The environment variable wins over the build-time fallback path.
  return qEnvironmentVariable("MARLO_SOURCE_DIR", QStringLiteral(MARLO_SOURCE_DIR_FALLBACK)) +
         QStringLiteral("/resources");
}

int MakeSamples(const QStringList& args, QByteArray* out) {
  // Returns the tool's exit code and puts its output into out.
  return marlo::test::RunTool(QStringLiteral(MARLO_MAKE_SAMPLES_PATH), args, out);
}

// The program's own masters come from the outlines in resources/masters through our writer.
TEST(SampleDataTest, OutlinesBecomeMastersWithTheirTrees) {
  const QString out = marlo::test::MakeTempFolder(QStringLiteral("masters"));
  QByteArray log;
  ASSERT_EQ(MakeSamples({"masters", Resources() + QStringLiteral("/masters"), out}, &log), 0)
      << log.toStdString();
  std::vector<std::unique_ptr<TFolderDataItem>> items;
  ListupFolderDataItems(out, 0, items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Title, QStringLiteral("建築工事"));
  EXPECT_EQ(items[1]->Title, QStringLiteral("道路工事"));
  EXPECT_EQ(items[2]->Title, QStringLiteral("下水道工事"));

  QStringList lines1, lines2;
  ReadFolderDataFile(items[1]->FileName, &lines1, &lines2, nullptr);
  EXPECT_TRUE(lines1.isEmpty());
  ASSERT_GE(lines2.size(), 6);
  // Each tree line is id, quoted title and parent id; the root's parent is 0, and "掘削" (6) sits
  // under 5.
  EXPECT_EQ(lines2.mid(0, 6), (QStringList{"1,\"道路工事\",0", "2,\"着工前\",1", "3,\"施工状況\",1",
                                           "4,\"準備工\",3", "5,\"土工\",3", "6,\"掘削\",5"}));
}

TEST(SampleDataTest, BrokenOutlinesAreRefusedWithTheirLine) {
  const QString src = marlo::test::MakeTempFolder(QStringLiteral("outlines"));
  const QString out = marlo::test::MakeTempFolder(QStringLiteral("masters"));
  const struct {
    const char* Text;
    const char* Why;
  } cases[] = {
      {"root\n    skipped level\n", ":2: indent skips a level"},
      {"root\n child\n", ":2: indent is not a multiple of two spaces"},
      {"root\nsecond\n", ":2: a second root"},
      {"  indented root\n", ":1: the root is indented"},
      {"# only a comment\n", ": no folders"},
  };
  // Each case overwrites the same outline file, so the tool sees one broken outline at a time.
  for (const auto& c : cases) {
    ASSERT_TRUE(marlo::test::WriteWholeFile(src + QStringLiteral("/bad.txt"), c.Text));
    QByteArray log;
    EXPECT_NE(MakeSamples({"masters", src, out}, &log), 0);
    // Line-based errors carry ":line:"; an outline with no folders gets a message without a line
    // number.
    EXPECT_TRUE(log.contains(c.Why)) << log.toStdString();
  }
}

// What ./run.sh does on a fresh machine, then what the program does on its first start.
TEST(SampleDataTest, InstalledSampleFolderImportsTwoProjects) {
  const QString folder = marlo::test::MakeTempFolder(QStringLiteral("install")) + "/Sample";
  {
    // Deletes SamplePhoto under the machine key first, so the value checked below is the one this
    // install wrote.
    platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), false))
      reg.DeleteValue(QStringLiteral("SamplePhoto"));
  }
  QByteArray log;
  ASSERT_EQ(MakeSamples({"install", Resources(), folder}, &log), 0) << log.toStdString();
  core::TNorkaConfigItem config;
  EXPECT_EQ(config.GetSamplePhoto(), folder);
  const QStringList photos = QDir(folder).entryList({QStringLiteral("*.JPG")}, QDir::Files);
  EXPECT_EQ(photos.size(), 15);

  // Real shooting dates over several days, readable by our own Exif reader.
  imaging::TExifItem exif;
  ASSERT_TRUE(exif.LoadFromFile(folder + QStringLiteral("/IMG_0005.JPG")));
  EXPECT_EQ(exif.GetItemText(imaging::TExifInfoType::eiDateTimeOriginal, QString()),
            QStringLiteral("2024/04/09 10:14:26"));
  EXPECT_EQ(exif.Orientation(), 1);
  // The install also sets each photo's modification time.
  EXPECT_EQ(QFileInfo(folder + QStringLiteral("/IMG_0014.JPG")).lastModified(),
            QDateTime(QDate(2024, 4, 16), QTime(11, 30)));

  engine::TAlbumList albums;
  std::vector<QString> made;
  // The callback gets each project's root name and the sample folder and returns true; the call
  // returns 2 projects.
  EXPECT_EQ(ImportSampleProjects(config, albums,
                                 [&](const QString& root, const QString& source) {
                                   EXPECT_EQ(source, folder);
                                   made.push_back(root);
                                   return true;
                                 }),
            2);
  EXPECT_EQ(made, (std::vector<QString>{"中央公民館改修工事", "市道3号線道路改良工事"}));
  const engine::TAlbum* road = engine::TAlbumList::FindChildByName(
      albums.GetRootAlbum(9), QStringLiteral("市道3号線道路改良工事"));
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->ChildCount(), 4);

  // A second install keeps the folder and the machine hive's value.
  const QDateTime before = QFileInfo(folder + QStringLiteral("/IMG_0001.JPG")).lastModified();
  // A second install into "Sample2" must leave the recorded folder and the first folder's file
  // times as they were.
  ASSERT_EQ(MakeSamples({"install", Resources(), folder + QStringLiteral("2")}, &log), 0);
  EXPECT_EQ(config.GetSamplePhoto(), folder);
  EXPECT_EQ(QFileInfo(folder + QStringLiteral("/IMG_0001.JPG")).lastModified(), before);
}

}  // namespace
}  // namespace marlo::projects
