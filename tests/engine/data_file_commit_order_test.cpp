// The order of the calls that put the data files on disk: every byte of a new version is
// written and synced before it is renamed into place, the folder is synced after the rename,
// and the folder and album files of one save are both on disk before the first is renamed.
// A crash test cannot see a missing sync (SIGKILL keeps the page cache); the calls can.
#include <gtest/gtest.h>

#include <QStringList>

#include "engine/data_file_writer.h"
#include "engine/data_files_test_support.h"
#include "engine/norka_engine.h"

namespace marlo::engine {
namespace {

QStringList& Calls() {
  static QStringList calls;
  return calls;
}

void Record(const QString& call) {
  Calls() << call;
}

class DataFileCommitOrderTest : public DataFilesTest {
 protected:
  void TearDown() override {
    SetDataFileCallObserver(nullptr);
    DataFilesTest::TearDown();
  }
  qsizetype Last(const QString& call) const { return Calls().lastIndexOf(call); }
  qsizetype First(const QString& call) const { return Calls().indexOf(call); }
};

TEST_F(DataFileCommitOrderTest, EachFileIsWrittenSyncedRenamedAndItsFolderSynced) {
  StartEngine();
  BuildWorld();
  StopEngine();
  StartEngine();  // a second save replaces files that are there
  Calls().clear();
  SetDataFileCallObserver(Record);
  StopEngine();
  SetDataFileCallObserver(nullptr);

  for (const char* name : {"NorkaData.tdb", "NorkaGroup.tdb", "NorkaHistory.tdb"}) {
    SCOPED_TRACE(name);
    const QString file = DataPath(QString::fromUtf8(name));
    const QString temp = file + QStringLiteral(".new");
    const qsizetype lastWrite = Last(QStringLiteral("write ") + temp);
    const qsizetype sync = First(QStringLiteral("fsync ") + temp);
    const qsizetype rename = First(QStringLiteral("rename %1 -> %2").arg(temp, file));
    ASSERT_GE(lastWrite, 0) << Calls().join(u'\n').toStdString();
    EXPECT_LT(lastWrite, sync);
    EXPECT_LT(sync, rename);
    EXPECT_GE(Calls().indexOf(QStringLiteral("fsync-folder ") + DataFolder(), rename), 0)
        << Calls().join(u'\n').toStdString();
  }
  // One commit for the pair: both new versions are on disk before the folder file's rename.
  const QString data = DataPath(QStringLiteral("NorkaData.tdb"));
  const QString group = DataPath(QStringLiteral("NorkaGroup.tdb"));
  const qsizetype folderRename = First(QStringLiteral("rename %1.new -> %1").arg(data));
  EXPECT_LT(First(QStringLiteral("fsync %1.new").arg(group)), folderRename);
  EXPECT_LT(folderRename, First(QStringLiteral("rename %1.new -> %1").arg(group)));
}

}  // namespace
}  // namespace marlo::engine
