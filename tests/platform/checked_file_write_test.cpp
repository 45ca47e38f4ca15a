// The checked save that the project list, the registry hives and the folder-structure files go
// through: every step checked, in the order that keeps the old file until the new one is whole.
// What only Linux can set up (modes, links, FIFOs, a full disk) is in the _posix file.
#include "platform/checked_file_write.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace marlo::platform {
namespace {

struct TStepRecorder {
  TStepRecorder() {
    SetCheckedWriteStepHook([this](const char* step, const QByteArray&) { Steps.push_back(step); });
  }
  ~TStepRecorder() { SetCheckedWriteStepHook({}); }
  std::vector<std::string> Steps;
};

// The new bytes reach the disk before the file takes the name, and nothing is left beside it.
TEST(CheckedFileWrite, WritesFlushesThenRenames) {
  const QString folder = test::MakeTempFolder(QStringLiteral("checked"));
  const QString path = folder + QStringLiteral("/list.dat");
  ASSERT_TRUE(test::WriteWholeFile(path, "old"));
  {
    TStepRecorder recorder;
    WriteFileChecked(path, QByteArray(3 << 20, 'n'));  // more than one write
    EXPECT_EQ(recorder.Steps,
              (std::vector<std::string>{"create", "write", "write", "write", "fsync", "close",
                                        "rename", "sync folder"}));
  }
  EXPECT_EQ(test::ReadWholeFile(path), QByteArray(3 << 20, 'n'));
  EXPECT_EQ(
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
      QStringList{QStringLiteral("list.dat")});
}

// A name beyond ASCII is written under that very name, whatever the system's 8-bit code page.
TEST(CheckedFileWrite, KeepsANameBeyondAscii) {
  const QString folder = test::MakeTempFolder(QStringLiteral("checked"));
  const QString path = folder + QStringLiteral("/写真台帳 ①.dat");
  WriteFileChecked(path, "new");
  EXPECT_EQ(test::ReadWholeFile(path), QByteArray("new"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("写真台帳 ①.dat")});
}

#ifdef _WIN32
// A path with the system's own separators: the new file is made beside the target (not in the
// current folder, from where the rename could not even reach another drive).
TEST(CheckedFileWrite, BackslashedPathsWriteBesideTheTarget) {
  const QString folder = test::MakeTempFolder(QStringLiteral("checkedwin"));
  const QString path = QDir::toNativeSeparators(folder + QStringLiteral("/list.dat"));
  QByteArray created;
  SetCheckedWriteStepHook([&created](const char* step, const QByteArray& where) {
    if (std::string(step) == "create") created = where;
  });
  WriteFileChecked(path, "new");
  SetCheckedWriteStepHook({});
  EXPECT_TRUE(created.startsWith(QDir::toNativeSeparators(folder).toUtf8() + '\\'))
      << created.constData();
  EXPECT_EQ(test::ReadWholeFile(path), QByteArray("new"));
}
#endif

}  // namespace
}  // namespace marlo::platform
