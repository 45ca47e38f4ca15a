// Folder scans against disks only POSIX systems make: special files dressed as photos, names that
// are not valid UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

#include "common/fifo_watchdog.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder_root.h"
#include "imaging/decode_fixtures.h"
#include "imaging/ext_items.h"

namespace marlo::engine {
namespace {

std::unique_ptr<TFolderRoot> RootAt(const QString& path) {
  core::TDriveInfoRec volume;
  core::GetVolumeRecord(path, volume);
  volume.RootPath = path;
  return std::make_unique<TFolderRoot>(volume);
}

std::unique_ptr<imaging::TExtItems> JpegTable() {
  auto table = std::make_unique<imaging::TExtItems>();
  table->Build(imaging::fksJpegOnly);
  return table;
}

std::vector<TCatalogItem*> ItemsOf(const TFolder& folder) {
  std::vector<TCatalogItem*> items;
  folder.GetItems(items);
  return items;
}

// Writes a file whose name is given as raw bytes (the test's own encoding, not the program's).
bool WriteRawNamed(const QByteArray& folder, const QByteArray& name, const QByteArray& data) {
  const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, data.constData(), data.size()) == data.size();
  return ::close(fd) == 0 && ok;
}

// Removes files given by raw bytes when the test ends: the temporary tree is cleaned by Qt,
// which cannot name them.
struct TRawCleanup {
  std::vector<QByteArray> Files, Folders;
  ~TRawCleanup() {
    for (const QByteArray& f : Files) ::unlink(f.constData());
    for (const QByteArray& f : Folders) ::rmdir(f.constData());
  }
};

// Only regular files (or links to them) are photos; FIFOs and links to them are left alone
// without ever blocking, and names that are not UTF-8 are listed and read by their bytes.
TEST(FolderDisk, SpecialFilesAreSkippedAndOddNamesAreReadByTheirBytes) {
  const QString base = test::MakeTempFolder(QStringLiteral("odd"));
  const QByteArray raw = QFile::encodeName(base);
  const QByteArray badName("bad\xff\xfe-\xc3(.jpg");
  const QByteArray badFolder("sub\xe9");
  TRawCleanup cleanup{{raw + '/' + badName, raw + '/' + badFolder + '/' + badName},
                      {raw + '/' + badFolder}};
  ASSERT_TRUE(WriteRawNamed(raw, "plain.jpg", test::EncodeTestJpeg(64, 48)));
  ASSERT_TRUE(WriteRawNamed(raw, badName, test::EncodeTestJpeg(32, 16)));
  ASSERT_EQ(::mkfifo((raw + "/pipe.jpg").constData(), 0644), 0);
  ASSERT_EQ(::mkfifo((raw + "/fifo").constData(), 0644), 0);
  ASSERT_EQ(::symlink("fifo", (raw + "/x.jpg").constData()), 0);
  ASSERT_EQ(::symlink("plain.jpg", (raw + "/link.jpg").constData()), 0);
  ASSERT_EQ(::symlink("nowhere.jpg", (raw + "/dangling.jpg").constData()), 0);
  ASSERT_EQ(::symlink("loop.jpg", (raw + "/loop.jpg").constData()), 0);
  ASSERT_EQ(::mkdir((raw + '/' + badFolder).constData(), 0755), 0);
  ASSERT_TRUE(WriteRawNamed(raw + '/' + badFolder, badName, test::EncodeTestJpeg(8, 8)));
  const bool withExif = test::HasTool(QStringLiteral("exiftool"));
  if (withExif) {
    // exiftool gets the file under a plain name; the odd name is given afterwards.
    const QString plainExif = base + QStringLiteral("/exif-temp.jpg");
    ASSERT_TRUE(test::WriteWholeFile(plainExif, test::EncodeTestJpeg(32, 16)));
    ASSERT_EQ(test::RunTool(QStringLiteral("exiftool"),
                            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                             QStringLiteral("-n"), QStringLiteral("-Orientation=6"), plainExif}),
              0);
    ASSERT_EQ(::rename(QFile::encodeName(plainExif).constData(), (raw + '/' + badName).constData()),
              0);
  }

  test::TFifoWatchdog watchdog({raw + "/pipe.jpg", raw + "/fifo"});
  auto root = RootAt(base);
  const auto table = JpegTable();
  std::vector<TCatalogItem*> found;
  root->ScanFiles(*table, &found);
  std::vector<QByteArray> names;
  for (TCatalogItem* item : found) names.push_back(core::StringToAnsi(item->FileName()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<QByteArray>{badName, "link.jpg", "plain.jpg"}));
  for (TCatalogItem* item : found) item->Pixels();  // a FIFO here would block

  TCatalogItem* bad = nullptr;
  for (TCatalogItem* item : found)
    if (core::StringToAnsi(item->FileName()) == badName) bad = item;
  ASSERT_NE(bad, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((raw + '/' + badName).constData(), &st), 0);
  EXPECT_EQ(bad->FileSize(), static_cast<int64_t>(st.st_size));
  EXPECT_EQ(bad->Pixels(), 32 * 16);
  if (withExif) {
    EXPECT_EQ(bad->ExifState(), 1);
    EXPECT_EQ(bad->Orientation(), 6);
  } else {
    EXPECT_EQ(bad->ExifState(), 2);
  }
  // A later check finds the file again by its bytes rather than calling it missing.
  root->Verify(false, true);
  EXPECT_EQ(bad->Presence(), psPresent);
  EXPECT_EQ(root->FindItem(QStringLiteral("link.jpg"))->Pixels(), 64 * 48);

  // Folders with such names are listed and scanned like any other.
  std::vector<TFolder*> subfolders;
  root->ScanSubfolders(&subfolders);
  ASSERT_EQ(subfolders.size(), 1u);
  EXPECT_EQ(core::StringToAnsi(subfolders[0]->Name()), badFolder);
  std::vector<TCatalogItem*> inner;
  subfolders[0]->ScanFiles(*table, &inner);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0]->Pixels(), 8 * 8);
  EXPECT_FALSE(watchdog.Fired()) << "reading a FIFO blocked";
}

}  // namespace
}  // namespace marlo::engine
