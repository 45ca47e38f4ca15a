/*
 * Exercises CopyFileTo, MoveFileTo and the read-only helpers on raw byte paths inside a fresh
 * folder per test. Names are built as QByteArray, passed to the API through AnsiToString, and
 * checked back with raw lstat and read helpers, so names that are not valid UTF-8 are covered.
 * SetUp makes the from and to folders. TearDown clears the shell test hooks and removes the tree
 * and any folder made on another file system. The hooks steer the code under test: CrossDevice
 * forces the copy path of a move, WriteFault injects write errors, BeforeVerify runs before the
 * copy is checked, and Step records each phase.
 */
#include "core/file_transfer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/fifo_watchdog.h"
#include "common/other_file_system.h"
#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/ansi.h"

namespace marlo::core {
namespace {

using test::RawExists;
using test::ReadRaw;
using test::WriteRaw;

// Turns a raw byte path into the QString form that the transfer functions take.
QString Q(const QByteArray& path) {
  return AnsiToString(path);
}

// Several copy chunks with a pattern that shows a shifted or truncated copy.
QByteArray PhotoBytes(char seed) {
  // In the pattern, i / 4093 steps every 4093 bytes, a stride that does not match power-of-two
  // buffers. A block written at the wrong offset therefore reads differently. The seed makes each
  // file distinct.
  QByteArray data(3 * 1024 * 1024 + 77, '\0');
  for (int i = 0; i < data.size(); ++i) data[i] = char(i * 13 + i / 4093 + seed);
  return data;
}

// Temporaries are recognised by their ".marlo-" prefix. Any such name left behind means a transfer
// did not clean up.
bool NoTemporaries(const QByteArray& folder) {
  for (const QByteArray& name : test::RawNames(folder))
    if (name.startsWith(".marlo-")) return false;
  return true;
}

// Uses lstat so the entry's own mode and times are read. On failure the zeroed struct is returned.
struct stat Facts(const QByteArray& path) {
  struct stat st {};
  ::lstat(path.constData(), &st);
  return st;
}

class FileTransferTest : public testing::Test {
 protected:
  void SetUp() override {
    FBase = StringToAnsi(test::MakeTempFolder(QStringLiteral("transfer")));
    FFrom = FBase + "/from";
    FTo = FBase + "/to";
    ASSERT_EQ(::mkdir(FFrom.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(FTo.constData(), 0755), 0);
  }
  void TearDown() override {
    // Hooks are process-wide, so they are cleared here to keep one test's faults out of the next.
    SetShellFileTestHooks({});
    for (const QByteArray& path : FCleanup) test::RemoveRawTree(path);
    test::RemoveRawTree(FBase);
  }
  QByteArray OtherFileSystemFolder() {
    // The result may be empty when no other file system is available. Only a non-empty folder is
    // queued for cleanup.
    const QByteArray folder = test::MakeOtherFileSystemFolder(FBase, "marlo-transfer");
    if (!folder.isEmpty()) FCleanup.push_back(folder);
    return folder;
  }
  // Forces the copy path of a move, as between two file systems.
  static void ForceAcross() {
    TShellFileTestHooks hooks;
    // Claiming every pair is on different devices makes MoveFileTo take its copy-then-remove route
    // even within one folder tree.
    hooks.CrossDevice = [](const QString&, const QString&) { return true; };
    SetShellFileTestHooks(hooks);
  }

  QByteArray FBase, FFrom, FTo;
  std::vector<QByteArray> FCleanup;
};

// Every odd name goes through copy, rename-move and copy-move with its exact bytes, keeping
// content, mode and time; the name's case twin beside it is a different file and stays.
TEST_F(FileTransferTest, OddNamesArriveByteExactThroughEveryPath) {
  // The names cover spaces, both quote kinds, option-like leading dashes, invalid UTF-8 bytes, a
  // backslash, a newline, and a name 204 bytes long.
  const std::vector<QByteArray> names = {
      "with space.jpg",     "quote\"and'apostrophe.jpg",  "-leading-dash.jpg", "--.jpg",
      "全角ファイル名.JPG", "invalid\xff\xfe-utf8.jpg",   "Case.jpg",          "back\\slash.jpg",
      "new\nline.jpg",      QByteArray(200, 'x') + ".jpg"};
  // Path 0 copies, path 1 moves by rename, and path 2 moves by copy because ForceAcross is set.
  for (int path = 0; path < 3; ++path) {
    // Hooks are reset each round so path 2's forcing does not stay set.
    SetShellFileTestHooks({});
    if (path == 2) ForceAcross();
    for (const QByteArray& name : names) {
      SCOPED_TRACE(testing::Message() << "path " << path << " name " << name.toHex().constData());
      // name[1] seeds the content, so each name gets its own bytes and a mix-up between files
      // would show.
      const QByteArray data = PhotoBytes(name[1]);
      ASSERT_TRUE(WriteRaw(FFrom + '/' + name, data, 0640));
      // The time is 1500000000 s plus 5000 ns. Only the seconds are checked below.
      ASSERT_TRUE(test::SetRawTimes(FFrom + '/' + name, 1500000000, 5000));
      // The case twin in the target must not be taken for the same name.
      const QByteArray twin = name == "Case.jpg" ? QByteArray("case.jpg") : QByteArray();
      if (!twin.isEmpty()) {
        ASSERT_TRUE(WriteRaw(FTo + '/' + twin, "twin"));
      }
      TShellProblem problem;
      const bool ok = path == 0
                          ? CopyFileTo(Q(FFrom + '/' + name), Q(FTo), Q(name), false, problem)
                          : MoveFileTo(Q(FFrom + '/' + name), Q(FTo), Q(name), false, problem);
      ASSERT_TRUE(ok) << problem.Text.toStdString();
      EXPECT_EQ(ReadRaw(FTo + '/' + name), data);
      EXPECT_EQ(Facts(FTo + '/' + name).st_mode & 07777, 0640u);
      EXPECT_EQ(Facts(FTo + '/' + name).st_mtim.tv_sec, 1500000000);
      // The source survives only on path 0, the copy.
      EXPECT_EQ(RawExists(FFrom + '/' + name), path == 0);
      if (!twin.isEmpty()) {
        EXPECT_EQ(ReadRaw(FTo + '/' + twin), "twin");
      }
      ::unlink((FTo + '/' + name).constData());
      ::unlink((FFrom + '/' + name).constData());
      if (!twin.isEmpty()) ::unlink((FTo + '/' + twin).constData());
    }
  }
  EXPECT_TRUE(NoTemporaries(FTo));
}

// Without the overwrite answer nothing already there is touched; with it the old file is
// replaced, and is still whole while the new one is being checked.
TEST_F(FileTransferTest, ExistingTargetIsKeptUnlessReplacedByACompleteCopy) {
  const QByteArray oldData = PhotoBytes('o'), newData = PhotoBytes('n');
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    SetShellFileTestHooks({});
    ASSERT_TRUE(WriteRaw(FFrom + "/p.jpg", newData));
    ASSERT_TRUE(WriteRaw(FTo + "/p.jpg", oldData));
    // Runs the copy or the move depending on the round, with the given replace answer.
    auto run = [&](bool replace, TShellProblem& problem) {
      return path == 0 ? CopyFileTo(Q(FFrom + "/p.jpg"), Q(FTo), "p.jpg", replace, problem)
                       : MoveFileTo(Q(FFrom + "/p.jpg"), Q(FTo), "p.jpg", replace, problem);
    };
    TShellProblem problem;
    // Without the replace answer the transfer fails with EEXIST, names the file, and leaves both
    // files untouched.
    EXPECT_FALSE(run(false, problem));
    EXPECT_EQ(problem.Error, EEXIST);
    EXPECT_TRUE(problem.Text.contains(QStringLiteral("p.jpg")));
    EXPECT_EQ(ReadRaw(FTo + "/p.jpg"), oldData);
    EXPECT_EQ(ReadRaw(FFrom + "/p.jpg"), newData);

    QByteArray seenWhileChecking;
    TShellFileTestHooks hooks;
    if (path == 2) hooks.CrossDevice = [](const QString&, const QString&) { return true; };
    // Takes a snapshot of the target just before the new copy is verified.
    hooks.BeforeVerify = [&](const QString&) { seenWhileChecking = ReadRaw(FTo + "/p.jpg"); };
    SetShellFileTestHooks(hooks);
    ASSERT_TRUE(run(true, problem)) << problem.Text.toStdString();
    EXPECT_EQ(ReadRaw(FTo + "/p.jpg"), newData);
    if (path != 1) {  // a rename-move has no copy to check
      // If the old data is still there during verification, the new bytes went to a separate file
      // and replaced the target only after the check.
      EXPECT_EQ(seenWhileChecking, oldData);
    }
    EXPECT_EQ(RawExists(FFrom + "/p.jpg"), path == 0);
    ::unlink((FFrom + "/p.jpg").constData());
  }
  EXPECT_TRUE(NoTemporaries(FTo));
}

// A write that fails, a copy that turns out different, a source that changes: the source stays
// complete, the old target stays, no temporary is left, and the problem names the file.
TEST_F(FileTransferTest, FailuresLeaveSourceAndTargetAsTheyWere) {
  const QByteArray data = PhotoBytes('s'), oldData = PhotoBytes('t');
  struct TCase {
    const char* Name;
    bool Move;
    std::function<void(TShellFileTestHooks&)> Arm;
    TShellProblemKind Kind;
  };
  const std::vector<TCase> cases = {
      {"write fault in copy", false,
       [](TShellFileTestHooks& h) {
         h.WriteFault = [](const QString&, int64_t offset, int64_t) {
           // offset > 0 lets the first write through, so the fault comes in the middle of the
           // file, after data already exists.
           return offset > 0 ? ENOSPC : 0;
         };
       },
       TShellProblemKind::spkWrite},
      {"write fault in move", true,
       [](TShellFileTestHooks& h) {
         h.WriteFault = [](const QString&, int64_t offset, int64_t) {
           return offset > 0 ? EIO : 0;
         };
       },
       TShellProblemKind::spkWrite},
      {"damaged copy in move", true,
       [](TShellFileTestHooks& h) {
         h.BeforeVerify = [](const QString& temporary) {
           const QByteArray path = StringToAnsi(temporary);
           QByteArray bytes = ReadRaw(path);
           // Flips one bit in the middle of the temporary, so the copy differs from the source
           // while keeping its size.
           bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
           WriteRaw(path, bytes, 0600);
         };
       },
       TShellProblemKind::spkVerify},
      {"source changed during move", true,
       [this](TShellFileTestHooks& h) {
         h.BeforeVerify = [this](const QString&) {
           // Changes the source's modification time before the check, which must be reported as
           // spkSourceChanged.
           test::SetRawTimes(FFrom + "/p.jpg", 1600000000, 0);
         };
       },
       TShellProblemKind::spkSourceChanged},
  };
  // Over an existing photo and to a free name alike: a move leaves the only copy, so it is
  // checked before the source goes whether or not it replaces anything.
  for (const bool replace : {true, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (replace ? " (replacing)" : " (free name)"));
      ASSERT_TRUE(WriteRaw(FFrom + "/p.jpg", data));
      ::unlink((FTo + "/p.jpg").constData());
      if (replace) ASSERT_TRUE(WriteRaw(FTo + "/p.jpg", oldData));
      TShellFileTestHooks hooks;
      // CrossDevice is forced in every case, so even the moves copy and the injected faults are
      // reached.
      hooks.CrossDevice = [](const QString&, const QString&) { return true; };
      c.Arm(hooks);
      SetShellFileTestHooks(hooks);
      TShellProblem problem;
      const bool ok = c.Move ? MoveFileTo(Q(FFrom + "/p.jpg"), Q(FTo), "p.jpg", replace, problem)
                             : CopyFileTo(Q(FFrom + "/p.jpg"), Q(FTo), "p.jpg", replace, problem);
      EXPECT_FALSE(ok);
      EXPECT_EQ(problem.Kind, c.Kind);
      EXPECT_TRUE(problem.Text.contains(QStringLiteral("p.jpg"))) << problem.Text.toStdString();
      EXPECT_EQ(ReadRaw(FFrom + "/p.jpg"), data);
      if (replace)
        EXPECT_EQ(ReadRaw(FTo + "/p.jpg"), oldData);
      else
        EXPECT_FALSE(RawExists(FTo + "/p.jpg"));
      // A failed transfer must remove its temporary, whichever step failed.
      EXPECT_TRUE(NoTemporaries(FTo));
    }
  }
}

// A move across file systems makes the copy durable before it takes its name, and the name
// durable before the source goes: write, fsync, rename, folder flush, then removal.
TEST_F(FileTransferTest, MoveAcrossFileSystemsFlushesBeforeRenamingAndRemoving) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    ASSERT_TRUE(WriteRaw(FFrom + "/p.jpg", PhotoBytes('m')));
    if (replace) ASSERT_TRUE(WriteRaw(FTo + "/p.jpg", "old"));
    std::vector<std::string> steps;
    TShellFileTestHooks hooks;
    hooks.CrossDevice = [](const QString&, const QString&) { return true; };
    // Repeated calls for the same step are recorded once, so many chunk writes show up as a single
    // "write".
    hooks.Step = [&](const char* step, const QString&) {
      if (steps.empty() || steps.back() != step) steps.push_back(step);
    };
    SetShellFileTestHooks(hooks);
    TShellProblem problem;
    ASSERT_TRUE(MoveFileTo(Q(FFrom + "/p.jpg"), Q(FTo), "p.jpg", replace, problem))
        << problem.Text.toStdString();
    // This order means that, at every moment, either the source or a durable named copy exists.
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "fsync", "rename", "sync folder",
                                               "remove source"}));
    EXPECT_EQ(ReadRaw(FTo + "/p.jpg"), PhotoBytes('m'));
    ASSERT_EQ(::unlink((FTo + "/p.jpg").constData()), 0);
  }
}

TEST_F(FileTransferTest, MoveToAnotherFileSystemCopiesChecksThenRemovesTheSource) {
  const QByteArray other = OtherFileSystemFolder();
  MARLO_REQUIRE_OTHER_FILE_SYSTEM(other);
  // The name combines an option-like "-n", invalid UTF-8 bytes and full-width characters.
  const QByteArray name("-n \xff\xfe 全角.jpg");
  const QByteArray data = PhotoBytes('x');
  ASSERT_TRUE(WriteRaw(FFrom + '/' + name, data, 0600));
  ASSERT_TRUE(test::SetRawTimes(FFrom + '/' + name, 1400000000, 42));
  TShellProblem problem;
  ASSERT_TRUE(MoveFileTo(Q(FFrom + '/' + name), Q(other), Q(name), false, problem))
      << problem.Text.toStdString();
  EXPECT_FALSE(RawExists(FFrom + '/' + name));
  EXPECT_EQ(ReadRaw(other + '/' + name), data);
  // The 42 ns part of the time is kept on the other file system.
  EXPECT_EQ(Facts(other + '/' + name).st_mtim.tv_nsec, 42);
  // And back again over an existing namesake, replacing it.
  ASSERT_TRUE(WriteRaw(FFrom + '/' + name, "older"));
  // The move runs in the other direction, with replace set, over a file already present.
  ASSERT_TRUE(MoveFileTo(Q(other + '/' + name), Q(FFrom), Q(name), true, problem))
      << problem.Text.toStdString();
  EXPECT_EQ(ReadRaw(FFrom + '/' + name), data);
  EXPECT_FALSE(RawExists(other + '/' + name));
  EXPECT_TRUE(NoTemporaries(other));
  EXPECT_TRUE(NoTemporaries(FFrom));
}

TEST_F(FileTransferTest, SpecialEntriesAndBadNamesAreRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo((FFrom + "/pipe.jpg").constData(), 0644), 0);
  // The watchdog fires if anything opens the FIFO. Opening a FIFO for reading blocks until a
  // writer appears.
  test::TFifoWatchdog watchdog({FFrom + "/pipe.jpg"});
  ASSERT_TRUE(WriteRaw(FFrom + "/a.jpg", "a"));
  // A folder named a.jpg is placed in the target.
  ASSERT_EQ(::mkdir((FTo + "/a.jpg").constData(), 0755), 0);
  TShellProblem problem;
  EXPECT_FALSE(CopyFileTo(Q(FFrom + "/pipe.jpg"), Q(FTo), "pipe.jpg", false, problem));
  EXPECT_EQ(problem.Kind, TShellProblemKind::spkSpecialFile);
  EXPECT_FALSE(MoveFileTo(Q(FFrom + "/pipe.jpg"), Q(FTo), "pipe.jpg", false, problem));
  EXPECT_EQ(problem.Kind, TShellProblemKind::spkSpecialFile);
  // A folder of the target name is never replaced, not even when asked.
  EXPECT_FALSE(CopyFileTo(Q(FFrom + "/a.jpg"), Q(FTo), "a.jpg", true, problem));
  EXPECT_EQ(problem.Kind, TShellProblemKind::spkTargetKind);
  EXPECT_FALSE(MoveFileTo(Q(FFrom + "/a.jpg"), Q(FTo), "a.jpg", true, problem));
  EXPECT_EQ(problem.Kind, TShellProblemKind::spkTargetKind);
  // Copying a file over itself would be the only way to lose it: refused.
  EXPECT_FALSE(CopyFileTo(Q(FFrom + "/a.jpg"), Q(FFrom), "a.jpg", true, problem));
  EXPECT_EQ(ReadRaw(FFrom + "/a.jpg"), "a");
  // An empty name, ".", "..", and a name containing a delimiter are all refused with EINVAL before
  // anything is touched.
  for (const char* bad : {"", ".", "..", "x/y.jpg"}) {
    EXPECT_FALSE(MoveFileTo(Q(FFrom + "/a.jpg"), Q(FTo), QString::fromLatin1(bad), false, problem));
    EXPECT_EQ(problem.Error, EINVAL) << bad;
  }
  // A missing source fails as well.
  EXPECT_FALSE(CopyFileTo(Q(FFrom + "/gone.jpg"), Q(FTo), "gone.jpg", false, problem));
  EXPECT_FALSE(watchdog.Fired()) << "a FIFO was opened";
  EXPECT_EQ(ReadRaw(FFrom + "/a.jpg"), "a");
}

TEST_F(FileTransferTest, ReadOnlyFlagIsSeenAndCleared) {
  ASSERT_TRUE(WriteRaw(FFrom + "/ro.jpg", "r", 0444));
  ASSERT_TRUE(WriteRaw(FFrom + "/rw.jpg", "w", 0644));
  EXPECT_TRUE(IsReadOnlyFile(Q(FFrom + "/ro.jpg")));
  EXPECT_FALSE(IsReadOnlyFile(Q(FFrom + "/rw.jpg")));
  EXPECT_FALSE(IsReadOnlyFile(Q(FFrom + "/missing.jpg")));
  // Clearing adds the owner's write bit: 0444 becomes 0644.
  EXPECT_TRUE(ClearReadOnlyFile(Q(FFrom + "/ro.jpg")));
  EXPECT_FALSE(IsReadOnlyFile(Q(FFrom + "/ro.jpg")));
  EXPECT_EQ(Facts(FFrom + "/ro.jpg").st_mode & 0777, 0644u);
  // A missing file cannot be cleared and gives false.
  EXPECT_FALSE(ClearReadOnlyFile(Q(FFrom + "/missing.jpg")));
}

}  // namespace
}  // namespace marlo::core
