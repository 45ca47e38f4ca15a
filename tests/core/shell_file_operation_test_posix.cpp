/*
 * Exercises folder copy, move, delete and rename on a POSIX disk by building real trees with raw
 * byte names, links, FIFOs and fixed times, then checking both the disk and the returned
 * TShellResult. Each test builds a TShellFileOperation with handlers that record or answer
 * problems, questions and progress, and runs one operation. Hooks set through
 * SetShellFileTestHooks inject write faults, spoil copies before verification, fake cross-device
 * renames or hide the trash. The fixture clears these hooks in TearDown so none reaches the next
 * test. FIFO watchdogs flag any FIFO the operations open.
 */
#include "core/shell_file_operation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <vector>

#include "common/fifo_watchdog.h"
#include "common/other_file_system.h"
#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/ansi.h"

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace marlo::core {
namespace {

using test::RawExists;
using test::ReadRaw;
using test::TreeDifferences;
using test::WriteRaw;

// Names kept as raw bytes. Q turns them into the QString form the operation API takes, so the
// operations must carry such names back to disk unchanged.
const QByteArray kOddFile("odd\xff\x80.jpg");
const QByteArray kOddFolder("dir\xe9");
// Eight entries: a.jpg, the odd file, ro.jpg, big.jpg and c.jpg, plus the three links link.jpg,
// loop and dangling.jpg.
constexpr int64_t kSampleFiles = 8;  // regular files and links of the sample tree

QString Q(const QByteArray& path) {
  return AnsiToString(path);
}

QByteArray BigData() {
  QByteArray data(5 * 512 * 1024, '\0');  // two and a half copy chunks
  // Each byte is i*7 + i/511 truncated to char, so the pattern shifts every 511 bytes and a chunk
  // written at the wrong offset would not match.
  for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 511);
  return data;
}

int64_t SampleBytes() {
  // Byte total of the sample's regular files: 5 for "alpha", 9 for "odd bytes", 9 for "read only",
  // the big file, and 5 for "gamma". Links add no bytes.
  return 5 + 9 + 9 + BigData().size() + 5;
}

// Every kind of entry the operations meet: raw names, a read-only file, a file of several copy
// chunks, links (to a file, to its own folder, to nothing), odd folder modes, fixed times.
void BuildSample(const QByteArray& root, bool withFifo) {
  // A failed ASSERT here returns only from BuildSample, not from the calling test, so a broken
  // build shows up in the test's later checks.
  ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
  ASSERT_TRUE(WriteRaw(root + "/a.jpg", "alpha"));
  ASSERT_TRUE(WriteRaw(root + '/' + kOddFile, "odd bytes"));
  ASSERT_TRUE(WriteRaw(root + "/ro.jpg", "read only", 0444));
  ASSERT_EQ(::mkdir((root + "/sub").constData(), 0750), 0);
  ASSERT_TRUE(WriteRaw(root + "/sub/big.jpg", BigData(), 0640));
  ASSERT_EQ(::mkdir((root + "/sub/" + kOddFolder).constData(), 0755), 0);
  ASSERT_TRUE(WriteRaw(root + "/sub/" + kOddFolder + "/c.jpg", "gamma"));
  ASSERT_EQ(::symlink("a.jpg", (root + "/link.jpg").constData()), 0);
  ASSERT_EQ(::symlink(".", (root + "/loop").constData()), 0);
  ASSERT_EQ(::symlink("nowhere", (root + "/dangling.jpg").constData()), 0);
  // Optional because a FIFO is skipped as a special file, which makes a copy report Succeeded as
  // false.
  if (withFifo) ASSERT_EQ(::mkfifo((root + "/sub/pipe.jpg").constData(), 0644), 0);
  // Each entry gets its own modification time, one hour apart from 1000000000 + 3600 seconds, with
  // the same nanoseconds. The empty entry at the end stands for the root itself.
  long step = 0;
  for (const QByteArray& entry :
       {QByteArray("/a.jpg"), '/' + kOddFile, QByteArray("/ro.jpg"), QByteArray("/sub/big.jpg"),
        "/sub/" + kOddFolder + "/c.jpg", QByteArray("/link.jpg"), QByteArray("/loop"),
        QByteArray("/dangling.jpg"), "/sub/" + kOddFolder, QByteArray("/sub"), QByteArray()})
    ASSERT_TRUE(test::SetRawTimes(root + entry, 1000000000 + 3600 * ++step, 123456789));
}

// True when no temporary copy was left anywhere below the folder.
bool NoTemporaries(const QByteArray& folder) {
  // Uses lstat, so a link to a folder is not followed. For example, loop points at its own folder,
  // and following it would never end.
  for (const QByteArray& name : test::RawNames(folder)) {
    // Temporary copies are recognised by this name prefix.
    if (name.startsWith(".marlo-")) return false;
    struct stat st {};
    const QByteArray path = folder + '/' + name;
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && !NoTemporaries(path))
      return false;
  }
  return true;
}

// Gives each test a fresh temporary folder FBase, keeps folders made outside it in FCleanup, and
// clears the test hooks after each test.
class ShellFileOperationTest : public testing::Test {
 protected:
  void SetUp() override { FBase = StringToAnsi(test::MakeTempFolder(QStringLiteral("shell"))); }
  void TearDown() override {
    // Cleared first so that no hook set by this test reaches the next one.
    SetShellFileTestHooks({});
    // Folders outside FBase, such as on a second file system or in the trash, are removed one by
    // one before FBase.
    for (const QByteArray& path : FCleanup) test::RemoveRawTree(path);
    test::RemoveRawTree(FBase);
  }
  QByteArray MakeFolder(const QByteArray& path) {
    // Uses EXPECT rather than ASSERT so the helper can still return the path. A failed mkdir is
    // recorded, and the test goes on.
    EXPECT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData();
    return path;
  }
  // A fresh folder on another file system than the test tree, or empty when there is none.
  QByteArray OtherFileSystemFolder() {
    // The helper's folder lies outside FBase, so it is added to FCleanup.
    const QByteArray folder = test::MakeOtherFileSystemFolder(FBase, "marlo-shell");
    if (!folder.isEmpty()) FCleanup.push_back(folder);
    return folder;
  }

  QByteArray FBase;
  std::vector<QByteArray> FCleanup;
};

TEST_F(ShellFileOperationTest, CopyKeepsBytesTimesModesLinksAndOddNamesAndLeavesSpecialFiles) {
  const QByteArray source = FBase + "/photos";
  BuildSample(source, true);
  const QByteArray target = MakeFolder(FBase + "/target");
  // Fails the test if anything opens the FIFO. Opening a FIFO with no writer would block the copy.
  test::TFifoWatchdog watchdog({source + "/sub/pipe.jpg"});
  std::vector<TShellProblem> reported;
  TShellFileHandlers handlers;
  handlers.Problem = [&](const TShellProblem& p) { reported.push_back(p); };
  TShellFileOperation operation(handlers);

  // Copying into target places the folder at target/photos, which TargetPath must report.
  const TShellResult result = operation.CopyFolder(Q(source), Q(target));

  // The comparison comes out empty even though the FIFO is missing from the copy.
  EXPECT_EQ(TreeDifferences(source, target + "/photos"), "");
  EXPECT_FALSE(watchdog.Fired()) << "a FIFO was opened";
  // Eight entries are copied and one is skipped. The skipped entry is the FIFO, which also makes
  // Succeeded false.
  EXPECT_EQ(result.FilesDone, kSampleFiles);
  EXPECT_EQ(result.Skipped, 1);
  EXPECT_FALSE(result.Succeeded);  // the FIFO was left out
  EXPECT_FALSE(result.Cancelled);
  EXPECT_EQ(result.TargetPath, Q(target + "/photos"));
  // The handler receives exactly one problem, as it happens.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].Kind, TShellProblemKind::spkSpecialFile);
  EXPECT_EQ(reported[0].Path, Q(source + "/sub/pipe.jpg"));
  EXPECT_FALSE(reported[0].Text.isEmpty());
  EXPECT_TRUE(NoTemporaries(target));
  // The source is untouched.
  EXPECT_TRUE(RawExists(source + '/' + kOddFile));
}

TEST_F(ShellFileOperationTest, ProgressCountsEveryFileAndByteAndCancelStopsCleanly) {
  const QByteArray source = FBase + "/photos";
  BuildSample(source, false);
  std::vector<TShellProgress> seen;
  TShellFileHandlers handlers;
  handlers.Progress = [&](const TShellProgress& p) {
    seen.push_back(p);
    return true;
  };
  TShellFileOperation copier(handlers);
  const TShellResult done = copier.CopyFolder(Q(source), Q(MakeFolder(FBase + "/full")));
  ASSERT_TRUE(done.Succeeded);
  ASSERT_FALSE(seen.empty());
  // Across all reports, counts never go backwards and bytes done never exceed the byte total.
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i].FilesDone, seen[i - 1].FilesDone);
    EXPECT_GE(seen[i].BytesDone, seen[i - 1].BytesDone);
    EXPECT_LE(seen[i].BytesDone, seen[i].BytesTotal);
  }
  EXPECT_EQ(seen.back().Operation, TShellOperation::soCopy);
  EXPECT_EQ(seen.back().FilesTotal, kSampleFiles);
  EXPECT_EQ(seen.back().FilesDone, kSampleFiles);
  // The last report carries the full totals from SampleBytes and kSampleFiles.
  EXPECT_EQ(seen.back().BytesTotal, SampleBytes());
  EXPECT_EQ(seen.back().BytesDone, SampleBytes());

  // Cancelled from the progress (as a dialog's button would, through Cancel) in the middle of
  // the file of several chunks: what was done stays, nothing half-written does.
  TShellFileOperation* self = nullptr;
  TShellFileHandlers cancelling;
  const QByteArray partial = MakeFolder(FBase + "/partial");
  cancelling.Progress = [&](const TShellProgress& p) {
    // Reported with the target's name between the chunks of a file.
    if (p.CurrentName == Q(partial + "/photos/sub/big.jpg")) self->Cancel();
    return true;
  };
  TShellFileOperation cancelled(cancelling);
  // Set before CopyFolder runs. The handler captures self by reference and dereferences it on its
  // first matching report.
  self = &cancelled;
  const TShellResult stopped = cancelled.CopyFolder(Q(source), Q(partial));
  EXPECT_TRUE(stopped.Cancelled);
  EXPECT_FALSE(stopped.Succeeded);
  // Files finished before the cancel stay counted, but they are fewer than all eight.
  EXPECT_LT(stopped.FilesDone, kSampleFiles);
  EXPECT_FALSE(RawExists(partial + "/photos/sub/big.jpg"));
  EXPECT_TRUE(NoTemporaries(partial));
}

// A conflict at the target, answered in every way, for copies and for moves.
struct TConflictCase {
  const char* Label;
  // When false, Question stays unset and no one answers conflicts.
  bool Handler;
  TShellAnswer Answer;
  // Applies the answer to later conflicts as well, which cuts the file questions from two to one.
  bool ForAll;
  const char* X;  // what the target's x.jpg holds afterwards
  // Counts only questions of kind sqFileExists. Folder questions are not counted.
  int FileQuestions;
  bool Cancelled;
  // Expected value of result.Skipped.
  int64_t Skipped;
};

TEST_F(ShellFileOperationTest, ConflictsAreAskedAndAnsweredForCopyAndMove) {
  // Each run has two conflicts, x.jpg and y.jpg, while z.jpg exists only at the source. For
  // example, "skip each" asks twice and skips both, while "cancel" stops at the first question
  // with nothing skipped.
  const TConflictCase cases[] = {
      {"overwrite each", true, TShellAnswer::saOverwrite, false, "new-x", 2, false, 0},
      {"overwrite all", true, TShellAnswer::saOverwrite, true, "new-x", 1, false, 0},
      {"skip each", true, TShellAnswer::saSkip, false, "old-x-old", 2, false, 2},
      {"skip all", true, TShellAnswer::saSkip, true, "old-x-old", 1, false, 2},
      {"cancel", true, TShellAnswer::saCancel, false, "old-x-old", 1, true, 0},
      {"nobody to ask", false, TShellAnswer::saSkip, false, "old-x-old", 0, false, 1},
  };
  int n = 0;
  for (const TConflictCase& c : cases) {
    for (const bool move : {false, true}) {
      SCOPED_TRACE(std::string(c.Label) + (move ? " (move)" : " (copy)"));
      // A separate base for each case and direction, so a move in an earlier run cannot change a
      // later one.
      const QByteArray base = MakeFolder(FBase + "/case" + QByteArray::number(++n));
      // src/set goes into dst, which already holds a set folder. The folder question therefore
      // comes first, and the handler always answers it with overwrite, so the two folders merge.
      const QByteArray source = MakeFolder(MakeFolder(base + "/src") + "/set");
      const QByteArray target = MakeFolder(MakeFolder(base + "/dst") + "/set");
      for (const char* name : {"x.jpg", "y.jpg", "z.jpg"})
        ASSERT_TRUE(WriteRaw(source + '/' + name, QByteArray("new-") + name[0]));
      ASSERT_TRUE(WriteRaw(target + "/x.jpg", "old-x-old"));
      ASSERT_TRUE(WriteRaw(target + "/y.jpg", "old-y-old"));

      std::vector<TShellConflict> asked;
      TShellFileHandlers handlers;
      if (c.Handler)
        handlers.Question = [&](const TShellConflict& q) {
          asked.push_back(q);
          if (q.Question == TShellQuestion::sqFolderExists)
            return TShellDecision{TShellAnswer::saOverwrite, false};
          return TShellDecision{c.Answer, c.ForAll};
        };
      TShellFileOperation operation(handlers);
      const TShellResult result = move ? operation.MoveFolder(Q(source), Q(base + "/dst"))
                                       : operation.CopyFolder(Q(source), Q(base + "/dst"));

      EXPECT_EQ(ReadRaw(target + "/x.jpg"), QByteArray(c.X));
      // y.jpg must end up like x.jpg. For example, "new-x" becomes "new-y" and "old-x-old" becomes
      // "old-y-old", with both x's replaced.
      EXPECT_EQ(ReadRaw(target + "/y.jpg"), ReadRaw(target + "/x.jpg").replace('x', 'y'));
      EXPECT_EQ(result.Cancelled, c.Cancelled);
      EXPECT_EQ(result.Skipped, c.Skipped);
      // Success needs no cancel and no skip, so only the two overwrite cases succeed.
      EXPECT_EQ(result.Succeeded, !c.Cancelled && c.Skipped == 0);
      int fileQuestions = 0;
      for (const TShellConflict& q : asked) {
        if (q.Question != TShellQuestion::sqFileExists) continue;
        ++fileQuestions;
        EXPECT_EQ(q.SourceSize, 5);
        EXPECT_EQ(q.TargetSize, 9);
        EXPECT_TRUE(q.TargetPath.startsWith(Q(target + "/")));
      }
      EXPECT_EQ(fileQuestions, c.FileQuestions);
      // z.jpg has no conflict, so it arrives whenever the run goes on to the end with a handler.
      if (!c.Cancelled && c.Handler) EXPECT_EQ(ReadRaw(target + "/z.jpg"), "new-z");
      // A move takes along what it placed and leaves what it did not.
      const bool placed = c.Answer == TShellAnswer::saOverwrite && c.Handler;
      // In the overwrite cases nothing stays behind, so the emptied source folder is removed as
      // well.
      if (move) EXPECT_EQ(RawExists(source + "/x.jpg"), !placed);
      if (move && placed) EXPECT_FALSE(RawExists(source));
      if (!move) EXPECT_EQ(ReadRaw(source + "/x.jpg"), "new-x");
      EXPECT_TRUE(NoTemporaries(base));
    }
  }
}

TEST_F(ShellFileOperationTest, NeverIntoItselfAndACopyBesideTheOriginalGetsANumber) {
  const QByteArray parent = MakeFolder(FBase + "/parent");
  const QByteArray source = MakeFolder(parent + "/album");
  MakeFolder(source + "/sub");
  ASSERT_TRUE(WriteRaw(source + "/sub/a.jpg", "alpha"));
  // alias is a link to source/sub, so the third target lies inside the source only once the link
  // is resolved.
  ASSERT_EQ(::symlink((source + "/sub").constData(), (FBase + "/alias").constData()), 0);

  // Targets are the source itself, a folder inside it, and a link into it. Every copy and move
  // must refuse with one spkTargetInside problem and leave the tree as it was.
  for (const QByteArray& target : {source, source + "/sub", FBase + "/alias"}) {
    SCOPED_TRACE(target.constData());
    for (const bool move : {false, true}) {
      TShellFileOperation operation;
      const TShellResult result = move ? operation.MoveFolder(Q(source), Q(target))
                                       : operation.CopyFolder(Q(source), Q(target));
      EXPECT_FALSE(result.Succeeded);
      ASSERT_EQ(result.Problems.size(), 1u);
      EXPECT_EQ(result.Problems[0].Kind, TShellProblemKind::spkTargetInside);
      EXPECT_EQ(test::RawNames(source + "/sub"), std::set<QByteArray>{"a.jpg"});
      EXPECT_EQ(test::RawNames(source), std::set<QByteArray>{"sub"});
    }
  }

  TShellFileOperation operation;
  // album already exists in parent, so each copy gets the next numbered name: first album(1), then
  // album(2).
  EXPECT_EQ(operation.CopyFolder(Q(source), Q(parent)).TargetPath, Q(parent + "/album(1)"));
  EXPECT_EQ(operation.CopyFolder(Q(source), Q(parent)).TargetPath, Q(parent + "/album(2)"));
  EXPECT_EQ(TreeDifferences(source, parent + "/album(2)"), "");
  // Moving into its own parent leaves it where it is.
  EXPECT_TRUE(operation.MoveFolder(Q(source), Q(parent)).Succeeded);
  EXPECT_EQ(ReadRaw(source + "/sub/a.jpg"), "alpha");

  const TShellResult missing = operation.CopyFolder(Q(parent + "/none"), Q(FBase));
  ASSERT_EQ(missing.Problems.size(), 1u);
  // A missing source yields exactly one spkNotFound problem.
  EXPECT_EQ(missing.Problems[0].Kind, TShellProblemKind::spkNotFound);
}

TEST_F(ShellFileOperationTest, MoveWithinOneFileSystemIsARename) {
  const QByteArray source = FBase + "/photos";
  BuildSample(source, true);
  const QByteArray reference = FBase + "/reference";
  // A second, identical tree to compare with, because the source is gone after the move.
  BuildSample(reference, true);
  struct stat before {
  }, after{};
  // The source folder's inode, compared after the move to show a rename rather than a copy.
  ASSERT_EQ(::lstat(source.constData(), &before), 0);
  const QByteArray target = MakeFolder(FBase + "/target");
  // Watches the FIFO at both its old path and its new one.
  test::TFifoWatchdog watchdog({source + "/sub/pipe.jpg", target + "/photos/sub/pipe.jpg"});

  const TShellResult result = TShellFileOperation().MoveFolder(Q(source), Q(target));

  EXPECT_TRUE(result.Succeeded);
  EXPECT_FALSE(RawExists(source));
  ASSERT_EQ(::lstat((target + "/photos").constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Everything went along, the FIFO too (a rename never opens it).
  EXPECT_TRUE(RawExists(target + "/photos/sub/pipe.jpg"));
  // The only difference expected is the line the comparison gives for a special file found in the
  // second tree.
  EXPECT_EQ(TreeDifferences(reference, target + "/photos"),
            (target + "/photos/sub/pipe.jpg: special file was copied\n").toStdString());
  // The move still counts eight files, as a copy would, although nothing was copied.
  EXPECT_EQ(result.FilesDone, kSampleFiles);
  EXPECT_FALSE(watchdog.Fired());
}

// Moves to another file system: a real one when the machine has a second one mounted, and the
// same moves with the rename refused as if it crossed file systems.
class CrossFileSystemMove : public ShellFileOperationTest,
                            public testing::WithParamInterface<bool> {
 protected:
  // The folder to move into, or empty (the test fails).
  QByteArray TargetParent() {
    // Without a second file system, the hook claims every rename crosses devices. This drives the
    // copy-then-remove path on the test's own disk.
    if (!GetParam()) {
      TShellFileTestHooks hooks;
      hooks.CrossDevice = [](const QString&, const QString&) { return true; };
      SetShellFileTestHooks(hooks);
      return MakeFolder(FBase + "/target");
    }
    // Empty when no second file system was found.
    return OtherFileSystemFolder();
  }
};

TEST_P(CrossFileSystemMove, CopiesChecksAndOnlyThenRemovesTheSource) {
  const QByteArray target = TargetParent();
  MARLO_REQUIRE_OTHER_FILE_SYSTEM(target);
  const QByteArray source = FBase + "/photos";
  BuildSample(source, false);
  const QByteArray reference = FBase + "/reference";
  BuildSample(reference, false);
  struct stat before {
  }, after{};
  // a.jpg's device and inode before the move. Afterwards the moved file must be a new file, even
  // in the simulated case, where the device stays the same.
  ASSERT_EQ(::lstat((source + "/a.jpg").constData(), &before), 0);

  const TShellResult result = TShellFileOperation().MoveFolder(Q(source), Q(target));

  // On failure, prints the first problem's text.
  EXPECT_TRUE(result.Succeeded) << (result.Problems.empty() ? ""
                                                            : qPrintable(result.Problems[0].Text));
  EXPECT_EQ(result.FilesDone, kSampleFiles);
  EXPECT_FALSE(RawExists(source));
  EXPECT_EQ(TreeDifferences(reference, target + "/photos"), "");
  ASSERT_EQ(::lstat((target + "/photos/a.jpg").constData(), &after), 0);
  EXPECT_FALSE(after.st_dev == before.st_dev && after.st_ino == before.st_ino);
  EXPECT_TRUE(NoTemporaries(target));
}

TEST_P(CrossFileSystemMove, AnyFailureOrCancelLeavesTheSourceWhole) {
  struct TFault {
    const char* Label;
    TShellProblemKind Expected;
    bool Cancel;
  };
  // Each fault runs on its own source, photos1 to photos3, against the same target parent. The
  // cancelled round has no problem kind checked.
  const TFault faults[] = {
      {"target full in the middle of a file", TShellProblemKind::spkWrite, false},
      {"copy differs from the source", TShellProblemKind::spkVerify, false},
      {"cancelled by the user", TShellProblemKind::spkRead, true},
  };
  const QByteArray target = TargetParent();
  MARLO_REQUIRE_OTHER_FILE_SYSTEM(target);
  const QByteArray reference = FBase + "/reference";
  BuildSample(reference, false);
  int n = 0;
  for (const TFault& fault : faults) {
    SCOPED_TRACE(fault.Label);
    const QByteArray source = FBase + "/photos" + QByteArray::number(++n);
    BuildSample(source, false);
    // A new hooks set each round replaces the previous one entirely, so the simulated CrossDevice
    // hook must be added again every time.
    TShellFileTestHooks hooks;
    if (!GetParam()) hooks.CrossDevice = [](const QString&, const QString&) { return true; };
    int verified = 0;
    // ENOSPC is raised only for big.jpg and only past offset 0, so the first chunk is written and
    // the failure comes in the middle of the file.
    if (n == 1)
      hooks.WriteFault = [](const QString& file, int64_t offset, int64_t) {
        return file.endsWith(QStringLiteral("big.jpg")) && offset > 0 ? ENOSPC : 0;
      };
    // On the third verification, the temporary copy gets its first byte replaced by '#', so it no
    // longer matches its source and verification must fail.
    if (n == 2)
      hooks.BeforeVerify = [&](const QString& temporary) {
        if (++verified != 3) return;
        const QByteArray path = StringToAnsi(temporary);
        const QByteArray data = ReadRaw(path);
        ASSERT_FALSE(data.isEmpty());
        ASSERT_TRUE(WriteRaw(path, QByteArray(data).replace(0, 1, "#"), 0600));
      };
    SetShellFileTestHooks(hooks);
    TShellFileHandlers handlers;
    // Returning false stops the move once three files are done, and the result must count as
    // cancelled.
    if (fault.Cancel) handlers.Progress = [](const TShellProgress& p) { return p.FilesDone < 3; };
    const TShellResult result = TShellFileOperation(handlers).MoveFolder(Q(source), Q(target));

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Cancelled, fault.Cancel);
    if (!fault.Cancel) {
      ASSERT_FALSE(result.Problems.empty());
      EXPECT_EQ(result.Problems[0].Kind, fault.Expected);
      if (n == 1) EXPECT_EQ(result.Problems[0].Error, ENOSPC);
    }
    // Whatever failed, the source must still match the reference tree.
    EXPECT_EQ(TreeDifferences(reference, source), "");
    EXPECT_TRUE(NoTemporaries(target));
    // Removes any target folder left from this round, which is named after its source, so the next
    // round starts with an empty target.
    test::RemoveRawTree(target + "/photos" + QByteArray::number(n));
  }
}

TEST_P(CrossFileSystemMove, WhatIsSkippedStaysAtTheSourceAndTheRestMoves) {
  const QByteArray target = TargetParent();
  MARLO_REQUIRE_OTHER_FILE_SYSTEM(target);
  const QByteArray source = MakeFolder(FBase + "/set");
  MakeFolder(source + "/inner");
  ASSERT_TRUE(WriteRaw(source + "/inner/x.jpg", "new-x"));
  ASSERT_TRUE(WriteRaw(source + "/inner/" + kOddFile, "moved"));
  // A FIFO at the top of the source, which a move to another file system must skip.
  ASSERT_EQ(::mkfifo((source + "/pipe").constData(), 0644), 0);
  // The target already holds set/inner/x.jpg. Beneath the two folder conflicts, this gives one
  // file conflict.
  MakeFolder(MakeFolder(target + "/set") + "/inner");
  ASSERT_TRUE(WriteRaw(target + "/set/inner/x.jpg", "old-x"));
  test::TFifoWatchdog watchdog({source + "/pipe"});

  TShellFileHandlers handlers;
  // Folders are merged and files are skipped.
  handlers.Question = [](const TShellConflict& q) {
    return TShellDecision{q.Question == TShellQuestion::sqFolderExists ? TShellAnswer::saOverwrite
                                                                       : TShellAnswer::saSkip,
                          false};
  };
  const TShellResult result = TShellFileOperation(handlers).MoveFolder(Q(source), Q(target));

  EXPECT_FALSE(result.Succeeded);
  EXPECT_EQ(result.Skipped, 2);  // the answered file and the FIFO
  EXPECT_EQ(ReadRaw(target + "/set/inner/x.jpg"), "old-x");
  EXPECT_EQ(ReadRaw(target + "/set/inner/" + kOddFile), "moved");
  // The source keeps only what did not move: inner with the skipped x.jpg, and the FIFO.
  EXPECT_EQ(test::RawNames(source), (std::set<QByteArray>{"inner", "pipe"}));
  EXPECT_EQ(test::RawNames(source + "/inner"), std::set<QByteArray>{"x.jpg"});
  EXPECT_FALSE(watchdog.Fired());
}

// false runs with the simulated cross-device hook, and true runs on a real second file system. The
// names tell the two apart in test output.
INSTANTIATE_TEST_SUITE_P(Both, CrossFileSystemMove, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("SecondFileSystem")
                                             : std::string("SimulatedRename");
                         });

TEST_F(ShellFileOperationTest, DeleteGoesToTheTrashWithARestoreRecordAndOnlyWhenConfirmed) {
  const QByteArray folder = MakeFolder(FBase + "/gone");
  ASSERT_TRUE(WriteRaw(folder + '/' + kOddFile, "odd bytes"));
  ASSERT_EQ(::mkfifo((folder + "/pipe").constData(), 0644), 0);
  test::TFifoWatchdog watchdog({folder + "/pipe"});

  TShellFileHandlers refusing;
  // Checks that the only question asked is the delete confirmation, then refuses it.
  refusing.Question = [](const TShellConflict& q) {
    EXPECT_EQ(q.Question, TShellQuestion::sqConfirmDelete);
    return TShellDecision{TShellAnswer::saCancel, false};
  };
  const TShellResult kept = TShellFileOperation(refusing).DeleteFolder(Q(folder));
  EXPECT_TRUE(kept.Cancelled);
  EXPECT_TRUE(RawExists(folder + '/' + kOddFile));

  // With no handler the folder goes to the trash without being asked about.
  const TShellResult result = TShellFileOperation().DeleteFolder(Q(folder));
  ASSERT_TRUE(result.Succeeded);
  EXPECT_FALSE(RawExists(folder));
  // The trash lies under XDG_DATA_HOME, so the test environment's data folder decides where
  // deleted folders land.
  const QByteArray trash = qgetenv("XDG_DATA_HOME") + "/Trash";
  EXPECT_EQ(result.TargetPath, Q(trash + "/files/gone"));
  EXPECT_EQ(ReadRaw(trash + "/files/gone/" + kOddFile), "odd bytes");
  // realpath resolves any links in FBase. The record holds the resolved path, percent-encoded with
  // '/' left as is.
  char* real = ::realpath(FBase.constData(), nullptr);
  ASSERT_NE(real, nullptr);
  const QByteArray expectedPath = (QByteArray(real) + "/gone").toPercentEncoding("/");
  ::free(real);
  const QByteArray record = ReadRaw(trash + "/info/gone.trashinfo");
  // The record must start with the header and the Path line, followed by DeletionDate. The date's
  // value is not checked.
  EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=" + expectedPath + "\nDeletionDate="))
      << record.constData();

  // A second folder of the same name gets a name of its own in the trash.
  MakeFolder(folder);
  // gone already exists in the trash, so the second folder is stored as gone.2, with a record of
  // its own.
  const TShellResult again = TShellFileOperation().DeleteFolder(Q(folder));
  EXPECT_EQ(again.TargetPath, Q(trash + "/files/gone.2"));
  EXPECT_TRUE(RawExists(trash + "/info/gone.2.trashinfo"));
  EXPECT_FALSE(watchdog.Fired());
  // Trash entries lie outside FBase, so TearDown removes them through FCleanup.
  FCleanup.push_back(trash + "/files/gone");
  FCleanup.push_back(trash + "/files/gone.2");
}

TEST_F(ShellFileOperationTest, DeleteForGoodOnlyWhenNoTrashTakesItAndTheUserAgrees) {
  const QByteArray folder = FBase + "/photos";
  BuildSample(folder, true);
  // Links that lead out of the folder: deleting must never reach through them.
  const QByteArray outside = MakeFolder(FBase + "/outside");
  ASSERT_TRUE(WriteRaw(outside + "/keep.jpg", "keep"));
  // A folder link and a file link, both pointing outside the tree.
  ASSERT_EQ(::symlink(outside.constData(), (folder + "/sub/to-outside").constData()), 0);
  ASSERT_EQ(::symlink((outside + "/keep.jpg").constData(), (folder + "/keep-link.jpg").constData()),
            0);
  test::TFifoWatchdog watchdog({folder + "/sub/pipe.jpg"});
  TShellFileTestHooks hooks;
  // Makes the operation act as if no trash will take the folder.
  hooks.NoTrash = [](const QString&) { return true; };
  SetShellFileTestHooks(hooks);

  // Two runs: one without a handler, and one whose handler confirms the delete but declines
  // deleting for good. In both, the folder stays, and the result is a cancel with one spkTrash
  // problem.
  for (const bool withHandler : {false, true}) {
    TShellFileHandlers keeping;
    if (withHandler)
      keeping.Question = [](const TShellConflict& q) {
        return TShellDecision{q.Question == TShellQuestion::sqConfirmDelete
                                  ? TShellAnswer::saOverwrite
                                  : TShellAnswer::saSkip,
                              false};
      };
    const TShellResult kept = TShellFileOperation(keeping).DeleteFolder(Q(folder));
    EXPECT_TRUE(kept.Cancelled);
    ASSERT_EQ(kept.Problems.size(), 1u);
    EXPECT_EQ(kept.Problems[0].Kind, TShellProblemKind::spkTrash);
    EXPECT_TRUE(RawExists(folder + '/' + kOddFile));
  }

  std::vector<TShellConflict> asked;
  TShellProgress last;
  TShellFileHandlers agreeing;
  // Agrees to everything. Two questions are expected: the delete confirmation, then
  // sqDeletePermanently.
  agreeing.Question = [&](const TShellConflict& q) {
    asked.push_back(q);
    return TShellDecision{TShellAnswer::saOverwrite, false};
  };
  agreeing.Progress = [&](const TShellProgress& p) {
    last = p;
    return true;
  };
  const TShellResult result = TShellFileOperation(agreeing).DeleteFolder(Q(folder));
  EXPECT_TRUE(result.Succeeded);
  EXPECT_FALSE(RawExists(folder));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].Question, TShellQuestion::sqDeletePermanently);
  // kSampleFiles plus the two outward links added here.
  EXPECT_EQ(result.FilesDone, kSampleFiles + 2);
  EXPECT_EQ(last.Operation, TShellOperation::soDelete);
  EXPECT_EQ(last.FilesDone, last.FilesTotal);
  // The file behind the links is unchanged: the delete removed the links themselves, not their
  // targets.
  EXPECT_EQ(ReadRaw(outside + "/keep.jpg"), "keep");
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ShellFileOperationTest, RenameNeverReplacesAndAbilitiesFollowTheDisk) {
  const QByteArray parent = MakeFolder(FBase + "/parent");
  MakeFolder(parent + "/a");
  MakeFolder(parent + "/b");
  ASSERT_TRUE(WriteRaw(parent + "/b/keep.jpg", "keep"));
  // Cleared so the check below sees the value this call sets.
  errno = 0;
  // Renaming a to the existing b is refused with EEXIST, and b's contents stay.
  EXPECT_FALSE(RenameEntryNoReplace(Q(parent + "/a"), QStringLiteral("b")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadRaw(parent + "/b/keep.jpg"), "keep");
  // The bad names are: empty, containing a slash, dot, dot-dot, and one with an embedded NUL. Each
  // is refused with EINVAL.
  for (const QString& bad : {QString(), QStringLiteral("x/y"), QStringLiteral("."),
                             QStringLiteral(".."), QStringLiteral("nul\0x")}) {
    errno = 0;
    EXPECT_FALSE(RenameEntryNoReplace(Q(parent + "/a"), bad)) << qPrintable(bad);
    EXPECT_EQ(errno, EINVAL);
  }
  // A trailing slash on the source is accepted, and the new name may be raw bytes.
  EXPECT_TRUE(RenameEntryNoReplace(Q(parent + "/a") + QStringLiteral("/"), Q(kOddFolder)));
  EXPECT_TRUE(RawExists(parent + '/' + kOddFolder));

  ASSERT_TRUE(WriteRaw(parent + "/file.jpg", "x"));
  // Expected Exists, CanCopy and CanMove. CanDelete and CanRename are expected to follow the Move
  // column.
  struct TCase {
    QByteArray Path;
    bool Exists, Copy, Move;
  } cases[] = {
      {parent + "/none", false, false, false},
      {parent + "/file.jpg", false, false, false},
      {parent + '/' + kOddFolder, true, true, true},
      {"/", true, true, false},  // the root cannot leave its place
  };
  for (const TCase& c : cases) {
    const TFolderAbilities a = GetFolderAbilities(Q(c.Path));
    EXPECT_EQ(a.Exists, c.Exists) << c.Path.constData();
    EXPECT_EQ(a.CanCopy, c.Copy) << c.Path.constData();
    EXPECT_EQ(a.CanMove, c.Move) << c.Path.constData();
    EXPECT_EQ(a.CanDelete, c.Move) << c.Path.constData();
    EXPECT_EQ(a.CanRename, c.Move) << c.Path.constData();
  }
  const QByteArray other = OtherFileSystemFolder();
  // Checked only when a second file system was found.
  if (!other.isEmpty()) EXPECT_FALSE(GetFolderAbilities(QStringLiteral("/dev/shm")).CanMove);
  // Skipped when running as root, because root is not held back by permission bits.
  if (::geteuid() != 0) {
    // Without write access to the parent nothing can leave it, but it can still be copied.
    ASSERT_EQ(::chmod(parent.constData(), 0555), 0);
    // Read before the mode is restored, so that TearDown can still remove parent.
    const TFolderAbilities a = GetFolderAbilities(Q(parent + "/b"));
    ::chmod(parent.constData(), 0755);
    EXPECT_TRUE(a.CanCopy);
    EXPECT_FALSE(a.CanMove || a.CanDelete || a.CanRename);
  }
}

}  // namespace
}  // namespace marlo::core
