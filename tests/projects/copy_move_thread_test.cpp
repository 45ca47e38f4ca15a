/*
 * Tests the copy and move worker thread against folders on disk set up by the sorting fixture.
 * Each test builds photos, runs a copy or move through Run, then checks the files, the catalog
 * records and what the thread reported. Run installs callbacks that record progress, collisions,
 * the overwrite and read-only questions, problems and the final done list in a TRunLog. The
 * questions are answered from queued answers, and an empty queue answers caNo. Some tests set
 * shell file hooks to send every photo down the cross-device copy path or to inject a write error.
 */
#include "projects/copy_move_thread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/folder_tree_list.h"
#include "projects/photo_registration.h"
#include "projects/sorting_test_support.h"

namespace marlo::projects {
namespace {

using engine::TCatalogItem;
using engine::TFolder;

// What one run reported, and how it was answered.
struct TRunLog {
  // One entry per progress call, in call order; its length is the number of photos taken in hand.
  std::vector<int> Percents;
  std::vector<QString> ProgressNames;
  int CollisionReports = 0;
  std::vector<int> CollisionSizes;
  std::vector<std::pair<QString, QString>> OverwriteAsked;  // existing folder, source folder
  int ReadOnlyAsked = 0;
  std::vector<core::TShellProblem> Problems;
  // Each question pops the front of its queue; once a queue is empty, every further question gets
  // caNo.
  std::deque<int> OverwriteAnswers, ReadOnlyAnswers;
  // A progress percent above this terminates the thread from inside the callback. The default of
  // 101 is above the 100 that a full run reaches, so by default the run is never cancelled.
  int CancelAtPercentAbove = 101;
  int DoneCount = 0;
  // The records the thread reports as done. After an overwriting copy this is the destination
  // record that was reused, not the source.
  std::vector<TCatalogItem*> Done;
  bool Terminated = false;
};

class CopyMoveThreadTest : public test::TSortingEngineFixture {
 protected:
  // Runs a copy or move to the end on this thread's event loop and reports what happened.
  TRunLog Run(const std::vector<TCatalogItem*>& photos, const QString& dest, bool copy,
              TRunLog log = {}) {
    // The lambdas below capture log, the by-value copy of the caller's script, by reference.
    // Answers popped during one run therefore never touch the caller's TRunLog.
    auto* thread = new TCopyMoveThread(photos, dest, copy);
    // The test deletes the thread itself after WaitFor, so the thread must not also free itself
    // when it ends.
    thread->SetFreeOnTerminate(false);
    thread->SetOnProgress([&](TCopyMoveThread* t, TCopyMoveItem* item, int percent) {
      log.Percents.push_back(percent);
      log.ProgressNames.push_back(item->DestName());
      // The thread is terminated while the photo in hand is still being handled; the cancel test
      // shows that this photo is still completed.
      if (percent > log.CancelAtPercentAbove) t->Terminate();
    });
    thread->SetOnCollisions([&](TCopyMoveThread*, const std::vector<TCopyMoveItem*>& items, bool&,
                                int& answer, const std::vector<TCatalogItem*>&) {
      ++log.CollisionReports;
      log.CollisionSizes.push_back(static_cast<int>(items.size()));
      // The collision callback leaves answer at the zero it arrives with, so only the per-photo
      // overwrite questions decide the outcome.
      EXPECT_EQ(answer, 0);
    });
    thread->SetOnOverwrite(
        [&](TCopyMoveThread*, TCatalogItem* existing, int& answer, TCatalogItem* source) {
          log.OverwriteAsked.emplace_back(existing->FolderPath(), source->FolderPath());
          EXPECT_EQ(existing->FileName(), source->FileName());
          answer = log.OverwriteAnswers.empty() ? caNo : log.OverwriteAnswers.front();
          if (!log.OverwriteAnswers.empty()) log.OverwriteAnswers.pop_front();
        });
    thread->SetOnReadOnly([&](TCopyMoveThread*, TCatalogItem*, int& answer) {
      ++log.ReadOnlyAsked;
      answer = log.ReadOnlyAnswers.empty() ? caNo : log.ReadOnlyAnswers.front();
      if (!log.ReadOnlyAnswers.empty()) log.ReadOnlyAnswers.pop_front();
    });
    thread->SetOnProblem(
        [&](TCopyMoveThread*, const core::TShellProblem& p) { log.Problems.push_back(p); });
    // DoneCount and DoneList are read here, while the thread object still exists, because it is
    // deleted right after WaitFor.
    thread->SetOnTerminate([&](platform::TThread* t) {
      log.Terminated = true;
      // Checks that the terminate callback is delivered on the main thread, not on the worker.
      EXPECT_TRUE(platform::TThread::IsMainThread());
      log.DoneCount = static_cast<TCopyMoveThread*>(t)->DoneCount();
      log.Done = static_cast<TCopyMoveThread*>(t)->DoneList();
    });
    thread->Start();
    // Callers assert log.Terminated afterwards, relying on the terminate callback having run by
    // the time WaitFor returns.
    thread->WaitFor();
    delete thread;
    return log;
  }
};

TEST_F(CopyMoveThreadTest, CopyWritesEveryFileAndGivesEachCopyTheSourceInformation) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  std::vector<TCatalogItem*> photos;
  for (const char* name : {"C.JPG", "A.JPG", "B.JPG"}) {
    TCatalogItem* photo = AddPhoto(src, name, QByteArray("photo ") + name);
    photo->SetComment(QStringLiteral("comment of %1").arg(QLatin1String(name)));
    photo->SetStarLevel(2);
    photos.push_back(photo);
  }
  // The nullptr entry counts neither as a photo nor toward the percents. With 3 photos the steps
  // are 100/3 = 33, 200/3 = 66 and 100, as checked below.
  photos.insert(photos.begin() + 1, nullptr);  // empty entries are left out

  const TRunLog log = Run(photos, dst->Path(), true);

  ASSERT_TRUE(log.Terminated);
  EXPECT_EQ(log.DoneCount, 3);
  EXPECT_EQ(log.Percents, (std::vector<int>{33, 66, 100}));
  // Progress follows the order of the given list, C, A, B, not name order.
  EXPECT_EQ(log.ProgressNames, (std::vector<QString>{"C.JPG", "A.JPG", "B.JPG"}));
  EXPECT_TRUE(log.OverwriteAsked.empty());
  EXPECT_EQ(log.CollisionReports, 0);
  for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) {
    EXPECT_EQ(FileOf(dst, name), QByteArray("photo ") + name);
    EXPECT_EQ(FileOf(src, name), QByteArray("photo ") + name);
    TCatalogItem* copy = dst->FindItem(QLatin1String(name));
    ASSERT_NE(copy, nullptr);
    // A copy gets its own record in the destination; the source record stays in src.
    EXPECT_NE(copy, src->FindItem(QLatin1String(name)));
    EXPECT_EQ(copy->Comment(), QStringLiteral("comment of %1").arg(QLatin1String(name)));
    EXPECT_EQ(copy->StarLevel(), 2);
    EXPECT_EQ(copy->Presence(), engine::psPresent);
    EXPECT_EQ(copy->Owner(), dst);
  }
  EXPECT_EQ(log.Done.size(), 3u);
  EXPECT_EQ(src->ItemCount(), 3);
}

// Two photos of the same name from two folders into an empty destination: the second meets the
// first's copy. Every answer of the question, including standing ones and cancel.
TEST_F(CopyMoveThreadTest, SameNamesFromTwoFoldersAreAskedAboutAndAnswersStand) {
  // Asked is the number of overwrite questions put, and Done is the expected DoneCount. In the
  // cancel case a/X is copied, the question about b/X is answered caCancel, and the run ends
  // before a/Y, so Y.JPG is absent and Done is 1.
  struct TCase {
    const char* Name;
    std::deque<int> Answers;
    int Asked;
    const char* X;  // content of X.JPG afterwards, "" when absent
    const char* Y;
    int Done;
  };
  const std::vector<TCase> cases = {
      {"no", {caNo, caNo}, 2, "a/X", "a/Y", 2},
      {"yes", {caYes, caYes}, 2, "b/X", "b/Y", 4},
      {"yes to all", {caYesToAll}, 1, "b/X", "b/Y", 4},
      {"no to all", {caNoToAll}, 1, "a/X", "a/Y", 2},
      {"yes then no", {caYes, caNo}, 2, "b/X", "a/Y", 3},
      {"cancel", {caCancel}, 1, "a/X", "", 1},
  };
  // Numbers the rounds so that each case gets fresh folders and an empty destination.
  int round = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TNamesakes made =
        MakeNamesakes(QStringLiteral("round%1").arg(++round), {"a/X", "b/X", "a/Y", "b/Y"});
    TFolder *b = made.B, *dst = made.Dest;
    const std::vector<TCatalogItem*>& photos = made.Photos;
    TRunLog script;
    script.OverwriteAnswers = c.Answers;
    const TRunLog log = Run(photos, dst->Path(), true, script);
    EXPECT_EQ(static_cast<int>(log.OverwriteAsked.size()), c.Asked);
    for (const auto& [existing, source] : log.OverwriteAsked) {
      // Folder paths in the questions end with a slash.
      EXPECT_EQ(existing, dst->Path() + u'/');
      EXPECT_EQ(source, b->Path() + u'/');
    }
    EXPECT_EQ(FileOf(dst, "X.JPG"), QByteArray(c.X));
    EXPECT_EQ(FileOf(dst, "Y.JPG"), QByteArray(c.Y));
    EXPECT_EQ(log.DoneCount, c.Done);
    // The same-name groups are reported once and numbered in name order.
    EXPECT_EQ(log.CollisionReports, 1);
    // All four photos come in one collision report, because each belongs to a same-name group.
    EXPECT_EQ(log.CollisionSizes, std::vector<int>{4});
    // Same-name groups are numbered in name order: both X photos get 0 and the Y group gets 1.
    EXPECT_EQ(photos[0]->ListingOrder(), 0);
    EXPECT_EQ(photos[1]->ListingOrder(), 0);
    EXPECT_EQ(photos[3]->ListingOrder(), 1);
    // The source namesake is never changed, whatever the answer.
    EXPECT_EQ(FileOf(b, "X.JPG"), "b/X");
  }
}

TEST_F(CopyMoveThreadTest, MovedPhotoTakesItsRecordAndRegistrationAlong) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  TCatalogItem* photo = AddPhoto(src, "M.JPG", "moving");
  TCatalogItem* other = AddPhoto(src, "N.JPG", "second");
  TCatalogItem* namesake = AddPhoto(dst, "N.JPG", "old N");
  engine::TAlbum* root = engine::NorkaAlbums()->FindOrCreateAlbumByPath(9, QStringLiteral("K\\D"));
  ASSERT_EQ(RegisterPhotos(root->Parent(), root, {photo}, false), kRegisterAdded);
  photo->SetComment(QStringLiteral("keep me"));

  TRunLog script;
  script.OverwriteAnswers = {caYes};
  // A move (copy is false); the single caYes answers the question about N.JPG.
  const TRunLog log = Run({photo, other}, dst->Path(), false, script);

  EXPECT_EQ(log.DoneCount, 2);
  // A move reports the source records themselves as done, in list order.
  EXPECT_EQ(log.Done, (std::vector<TCatalogItem*>{photo, other}));
  EXPECT_EQ(log.CollisionReports, 1);  // N.JPG is there already
  EXPECT_EQ(photo->Owner(), dst);
  EXPECT_EQ(dst->FindItem(QStringLiteral("M.JPG")), photo);
  EXPECT_EQ(src->FindItem(QStringLiteral("M.JPG")), nullptr);
  EXPECT_EQ(photo->Comment(), QStringLiteral("keep me"));
  EXPECT_EQ(photo->RegistrationAlbum(9), root);
  EXPECT_NE(root->FindMember(photo), nullptr);
  EXPECT_EQ(photo->FullPath(), dst->Path() + QStringLiteral("/M.JPG"));
  EXPECT_EQ(FileOf(dst, "M.JPG"), "moving");
  EXPECT_FALSE(test::RawExists(Raw(src->Path()) + "/M.JPG"));
  // The namesake's record goes with its file.
  EXPECT_EQ(dst->FindItem(QStringLiteral("N.JPG")), other);
  // The destination namesake's record is deleted, and the moved record takes its place under the
  // same name.
  EXPECT_TRUE(namesake->IsDeleted());
  EXPECT_EQ(FileOf(dst, "N.JPG"), "second");
}

// A record overwritten by a copy stands for another photo: its registration goes, in the album
// too, and it takes over the source's information.
TEST_F(CopyMoveThreadTest, OverwrittenRecordLeavesItsAlbumAndTakesTheSourceInformation) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  TCatalogItem* photo = AddPhoto(src, "O.JPG", "new O");
  photo->SetComment(QStringLiteral("from the source"));
  TCatalogItem* old = AddPhoto(dst, "O.JPG", "old O");
  engine::TAlbum* album = engine::NorkaAlbums()->FindOrCreateAlbumByPath(9, QStringLiteral("K\\E"));
  ASSERT_EQ(RegisterPhotos(album->Parent(), album, {old}, false), kRegisterAdded);

  TRunLog script;
  script.OverwriteAnswers = {caYes};
  const TRunLog log = Run({photo}, dst->Path(), true, script);
  // The copy reuses the overwritten destination record rather than creating a new one.
  EXPECT_EQ(log.Done, std::vector<TCatalogItem*>{old});
  EXPECT_EQ(dst->FindItem(QStringLiteral("O.JPG")), old);
  EXPECT_EQ(old->Comment(), QStringLiteral("from the source"));
  // The reused record loses its registration in album 9 and its album membership, since it now
  // stands for the source photo.
  EXPECT_EQ(old->RegistrationAlbum(9), nullptr);
  EXPECT_EQ(album->FindMember(old), nullptr);
  EXPECT_EQ(FileOf(dst, "O.JPG"), "new O");
  EXPECT_EQ(FileOf(src, "O.JPG"), "new O");
}

TEST_F(CopyMoveThreadTest, ReadOnlyNamesakeIsAskedAboutAndNoLeavesThePhoto) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  TCatalogItem* photo = AddPhoto(src, "R.JPG", "new R");
  // The destination namesake is created with mode 0444, which makes it read-only.
  AddPhoto(dst, "R.JPG", "old R", 0444);

  TRunLog script;
  script.OverwriteAnswers = {caYes};
  script.ReadOnlyAnswers = {caNo};
  // Overwrite is answered yes but the read-only question no, so nothing moves and both files keep
  // their contents.
  TRunLog log = Run({photo}, dst->Path(), false, script);
  EXPECT_EQ(log.ReadOnlyAsked, 1);
  EXPECT_EQ(log.DoneCount, 0);
  EXPECT_EQ(photo->Owner(), src);
  EXPECT_EQ(FileOf(src, "R.JPG"), "new R");
  EXPECT_EQ(FileOf(dst, "R.JPG"), "old R");

  script.OverwriteAnswers = {caYes};
  script.ReadOnlyAnswers = {caCancel};
  // Cancel at the read-only question also leaves the photo where it was.
  log = Run({photo}, dst->Path(), false, script);
  EXPECT_EQ(log.DoneCount, 0);
  EXPECT_EQ(FileOf(src, "R.JPG"), "new R");

  script.OverwriteAnswers = {caYes};
  script.ReadOnlyAnswers = {caYes};
  // Yes to both questions replaces the read-only file and moves the photo, removing its source
  // file.
  log = Run({photo}, dst->Path(), false, script);
  EXPECT_EQ(log.DoneCount, 1);
  EXPECT_EQ(photo->Owner(), dst);
  EXPECT_EQ(FileOf(dst, "R.JPG"), "new R");
  EXPECT_FALSE(test::RawExists(Raw(src->Path()) + "/R.JPG"));
}

// Odd names copy and move with their exact bytes, within one file system and across two
// (the memory file system, and always through the forced copy path).
TEST_F(CopyMoveThreadTest, OddNamesMoveAcrossFileSystemsAndNothingIsLost) {
  // The names include quotes, a leading dash, non-ASCII text, bytes outside any valid encoding and
  // two names that differ only in case.
  const std::vector<QByteArray> names = {"space name.jpg", "quote\"'.jpg",    "-dash.jpg",
                                         "全角写真.JPG",   "bad\xff\xfe.jpg", "Twin.jpg",
                                         "twin.jpg"};
  std::vector<QString> destinations = {DiskFolder(QStringLiteral("same"))->Path()};
  const QString other = OtherFileSystemFolder();
  MARLO_REQUIRE_OTHER_FILE_SYSTEM(other);
  destinations.push_back(other);
  // In the forced pass every pair counts as cross-device, so even the same-file-system destination
  // takes the copy path.
  for (int forced = 0; forced < 2; ++forced) {
    for (const QString& dest : destinations) {
      SCOPED_TRACE(dest.toStdString() + (forced ? " forced" : ""));
      core::TShellFileTestHooks hooks;
      if (forced) hooks.CrossDevice = [](const QString&, const QString&) { return true; };
      core::SetShellFileTestHooks(hooks);
      TFolder* src = DiskFolder(QStringLiteral("odd%1").arg(forced));
      std::vector<TCatalogItem*> photos;
      for (const QByteArray& name : names) photos.push_back(AddPhoto(src, name, "bytes " + name));
      // Copy first, then move the same photos over their copies.
      TRunLog log = Run(photos, dest, true);
      EXPECT_EQ(log.DoneCount, static_cast<int>(names.size()));
      TRunLog script;
      script.OverwriteAnswers = {caYesToAll};
      // One caYesToAll answers every overwrite question in the move.
      log = Run(photos, dest, false, script);
      EXPECT_EQ(log.DoneCount, static_cast<int>(names.size()));
      EXPECT_TRUE(log.Problems.empty());
      TFolder* destFolder = engine::NorkaFolders()->FindFolderByPath(dest);
      for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(test::ReadRaw(Raw(dest) + '/' + names[i]), "bytes " + names[i]);
        EXPECT_FALSE(test::RawExists(Raw(src->Path()) + '/' + names[i]));
        EXPECT_EQ(photos[i]->Owner(), destFolder);
        EXPECT_EQ(photos[i]->FileName(), core::AnsiToString(names[i]));
      }
      // No leftover file may start with ".marlo-". The destination is then emptied because the
      // same destinations are reused by the next pass.
      for (const QByteArray& name : test::RawNames(Raw(dest))) {
        EXPECT_FALSE(name.startsWith(".marlo-"));
        ::unlink((Raw(dest) + '/' + name).constData());
      }
    }
  }
}

TEST_F(CopyMoveThreadTest, FailedPhotoIsReportedByNameAndTheRunGoesOn) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  std::vector<TCatalogItem*> photos;
  for (const char* name : {"1.JPG", "2.JPG", "3.JPG"})
    photos.push_back(AddPhoto(src, name, QByteArray(300000, name[0])));
  core::TShellFileTestHooks hooks;
  // Every pair counts as cross-device, so moves take the copy path as well.
  hooks.CrossDevice = [](const QString&, const QString&) { return true; };
  // Only targets ending in /2.JPG fail, with ENOSPC; every other write reports 0, meaning no
  // fault.
  hooks.WriteFault = [](const QString& target, int64_t, int64_t) {
    return target.endsWith(QStringLiteral("/2.JPG")) ? ENOSPC : 0;
  };
  core::SetShellFileTestHooks(hooks);
  for (bool copy : {true, false}) {
    SCOPED_TRACE(copy);
    TFolder* dst = DiskFolder(copy ? QStringLiteral("copies") : QStringLiteral("moved"));
    const TRunLog log = Run(photos, dst->Path(), copy);
    ASSERT_EQ(log.Problems.size(), 1u);
    EXPECT_TRUE(log.Problems[0].Text.contains(QStringLiteral("2.JPG")));
    EXPECT_EQ(log.Problems[0].Error, ENOSPC);
    // Photos 1 and 3 still succeed. 2.JPG keeps its source file and owner and leaves no partial
    // file behind.
    EXPECT_EQ(log.DoneCount, 2);
    EXPECT_EQ(FileOf(src, "2.JPG"), QByteArray(300000, '2'));
    EXPECT_EQ(photos[1]->Owner(), src);
    EXPECT_FALSE(test::RawExists(Raw(dst->Path()) + "/2.JPG"));
  }
}

TEST_F(CopyMoveThreadTest, CancelStopsAfterThePhotoInHand) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  std::vector<TCatalogItem*> photos;
  for (int i = 0; i < 100; ++i)
    photos.push_back(AddPhoto(src,
                              QStringLiteral("%1.JPG").arg(i, 3, 10, QLatin1Char('0')).toLatin1(),
                              QByteArray::number(i)));
  TRunLog script;
  script.CancelAtPercentAbove = 40;  // cancelled while the 41st photo is in hand
  const TRunLog log = Run(photos, dst->Path(), false, script);
  // The progress call for the 41st photo reports 41, which is above 40, so Terminate is called.
  // That photo still finishes, giving 41 done and 41 progress calls; photos[41] is never touched.
  EXPECT_EQ(log.DoneCount, 41);
  EXPECT_EQ(log.Percents.size(), 41u);
  EXPECT_EQ(photos[40]->Owner(), dst);
  EXPECT_EQ(photos[41]->Owner(), src);
  EXPECT_EQ(FileOf(src, "041.JPG"), "41");
}

TEST_F(CopyMoveThreadTest, PhotosAlreadyThereAndUnknownDestinationsDoNothing) {
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  TCatalogItem* photo = AddPhoto(dst, "here.JPG", "here");
  // Moving a photo into the folder it is already in counts nothing as done and sends no progress.
  TRunLog log = Run({photo}, dst->Path(), false);
  EXPECT_EQ(log.DoneCount, 0);
  EXPECT_TRUE(log.Percents.empty());
  EXPECT_TRUE(log.OverwriteAsked.empty());
  EXPECT_EQ(FileOf(dst, "here.JPG"), "here");

  // A destination that does not exist and an empty path both end the thread normally with nothing
  // done.
  for (const QString& nowhere : {FDisk + QStringLiteral("/missing"), QString()}) {
    log = Run({photo}, nowhere, true);
    EXPECT_TRUE(log.Terminated);
    EXPECT_EQ(log.DoneCount, 0);
    EXPECT_TRUE(log.Percents.empty());
  }
  // The missing destination is not created.
  EXPECT_FALSE(QDir(FDisk + QStringLiteral("/missing")).exists());
}

}  // namespace
}  // namespace marlo::projects
