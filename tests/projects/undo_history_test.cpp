/*
 * Tests the undo history behind sorting: a bounded list of named steps where Undo applies the
 * newest step and moves it to the redo side, and a new Push drops whatever could be redone. A
 * TUndoGroup gathers the pushes made while it lives into one step, named after the first, that
 * appears only when the group ends. The fixtures build albums and catalog items and run
 * registrations, mark, rotation and comment edits, renames and shooting-date changes, all
 * recording into the shared SortingHistory(). They then check that undo restores the records (and
 * the files) and that redo reapplies them, with photos changed since reported by file name in
 * TUndoOutcome::Skipped. Each fixture clears that shared history in SetUp and TearDown, so no
 * test's steps reach the next.
 */
#include "projects/undo_history.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <vector>

#include "common/test_support.h"
#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/folder.h"
#include "imaging/exif_fixtures.h"
#include "projects/photo_info_edit.h"
#include "projects/photo_registration.h"
#include "projects/photo_steps.h"
#include "projects/updater_fixtures.h"

namespace marlo::projects {
namespace {

using engine::TAlbum;
using engine::TCatalogItem;
using engine::TCustomFolder;

// A step that only counts how it was applied.
class TCountingStep : public TUndoStep {
 public:
  // The counters stay owned by the test; they must outlive every history that holds the step.
  TCountingStep(QString name, int* undone, int* redone)
      : FName(std::move(name)), FUndone(undone), FRedone(redone) {}
  QString Name() const override { return FName; }
  // Ignores the skipped list, so undoing this step never reports a photo.
  void Undo(QStringList&) override { ++*FUndone; }
  void Redo(QStringList&) override { ++*FRedone; }

 private:
  QString FName;
  int* FUndone;
  int* FRedone;
};

TEST(UndoHistoryTest, KeepsTheLastStepsUndoesNewestFirstAndForgetsRedoOnANewStep) {
  TUndoHistory history;
  int undone = 0, redone = 0;
  for (int i = 0; i < 250; ++i)
    history.Push(std::make_unique<TCountingStep>(QString::number(i), &undone, &redone));
  // With 250 pushes still all present, the default limit is at least 250.
  EXPECT_GE(history.UndoCount(), 250);  // a day's sorting stays undoable
  EXPECT_EQ(history.UndoName(), QStringLiteral("249"));
  EXPECT_EQ(history.Undo().Name, QStringLiteral("249"));
  EXPECT_EQ(history.Undo().Name, QStringLiteral("248"));
  // Redo takes the most recently undone step: after undoing 249 and then 248, 248 comes back
  // first.
  EXPECT_EQ(history.RedoName(), QStringLiteral("248"));
  EXPECT_EQ(history.Redo().Name, QStringLiteral("248"));
  EXPECT_EQ(undone, 2);
  EXPECT_EQ(redone, 1);
  // Pushing after an undo discards the redo side: 249, still waiting there, is dropped.
  history.Push(std::make_unique<TCountingStep>(QStringLiteral("new"), &undone, &redone));
  EXPECT_FALSE(history.CanRedo());

  // Lowering the limit trims the oldest steps: of 0…247, 248 and "new", only the newest three
  // stay.
  history.SetLimit(3);
  EXPECT_EQ(history.UndoCount(), 3);
  for (const char* expected : {"new", "248", "247"}) EXPECT_EQ(history.Undo().Name, expected);
  EXPECT_FALSE(history.CanUndo());
  // Undo on an empty history reports Done false rather than failing.
  EXPECT_FALSE(history.Undo().Done);
}

TEST(UndoHistoryTest, AGroupIsOneStepAndApplyingRecordsNothing) {
  TUndoHistory history;
  int undone = 0, redone = 0;
  int changes = 0;
  history.AddChangedEvent([&] { ++changes; });
  {
    // Bound to this history, the group holds back the pushes until it is destroyed.
    const TUndoGroup group(history);
    history.Push(std::make_unique<TCountingStep>(QStringLiteral("a"), &undone, &redone));
    history.Push(std::make_unique<TCountingStep>(QStringLiteral("b"), &undone, &redone));
    EXPECT_FALSE(history.CanUndo());  // not before the action is complete
  }
  EXPECT_EQ(history.UndoCount(), 1);
  // Closing the group raised one change notification, and the two pushes inside it raised none.
  EXPECT_EQ(changes, 1);
  // The merged step takes the name of its first member.
  EXPECT_EQ(history.UndoName(), QStringLiteral("a"));
  EXPECT_TRUE(history.Undo().Done);
  // Undoing the group undoes both members, so the counter reaches 2.
  EXPECT_EQ(undone, 2);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_TRUE(history.CanRedo());

  // Clear empties the redo side as well as the undo side.
  history.Clear();
  EXPECT_FALSE(history.CanRedo());
}

// A destination tree (仕分先 > D1, D2), a plain album and a folder of photos on the program's
// own history, as the sorting operations record into it.
class PhotoStepsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The update master exists before any album or item is built and is freed last in TearDown.
    engine::CreateCatalogUpdateMaster();
    SortingHistory().Clear();
    // The root and its two children are built with the same last argument, 9, that Slot and the
    // registration lookups pass.
    FRoot = new TAlbum(nullptr, {}, QStringLiteral("仕分先"), QString(), 9);
    FD1 = new TAlbum(FRoot, {}, QStringLiteral("D1"), QString(), 9);
    FD2 = new TAlbum(FRoot, {}, QStringLiteral("D2"), QString(), 9);
    FPlain = new TAlbum(nullptr, {}, QStringLiteral("アルバム"), QString(), 0);
    for (int i = 0; i < 4; ++i) {
      bool created = false;
      TCatalogItem* photo = FFolder.FindOrCreateItem(QStringLiteral("P%1.JPG").arg(i), created);
      photo->SetPresence(engine::psPresent);
      // Distinct sizes; a later size change is what makes an undo treat a photo as changed and
      // skip it.
      photo->SetFileSize(1000 + i);
      FPhotos.push_back(photo);
    }
    SetRegistrationUi({});
  }
  void TearDown() override {
    // Cleared before the albums are deleted, so no recorded step is left referring to them.
    SortingHistory().Clear();
    delete FRoot;
    delete FPlain;
    engine::StopCatalogUpdateDelivery();
    engine::FreeCatalogUpdateMaster();
  }
  // Returns the photo's registration album for 9, or nullptr once it is registered nowhere.
  TCustomFolder* Slot(int i) const { return FPhotos[static_cast<size_t>(i)]->RegistrationAlbum(9); }

  TAlbum *FRoot = nullptr, *FD1 = nullptr, *FD2 = nullptr, *FPlain = nullptr;
  engine::TFolder FFolder{QStringLiteral("/photos")};
  std::vector<TCatalogItem*> FPhotos;
};

TEST_F(PhotoStepsTest, RegisteringMovingAndRemovingAreUndoneAndRedoneWithTheirCopyState) {
  TUndoHistory& history = SortingHistory();
  // A first registration returns kRegisterAdded; registering photos already filed elsewhere
  // returns kRegisterMoved.
  ASSERT_EQ(RegisterPhotos(FRoot, FD1, {FPhotos[0], FPhotos[1], FPhotos[2]}, false),
            kRegisterAdded);
  EXPECT_EQ(history.UndoName(), QStringLiteral("登録 3 枚"));
  const QString pathInD1 = FPhotos[0]->RegistrationPath(9);
  ASSERT_TRUE(pathInD1.contains(QStringLiteral("D1"))) << pathInD1.toStdString();
  // Copying after sorting leaves its state, which a move to another folder clears.
  FPhotos[0]->SetIsCopied(true);
  FPhotos[0]->SetCopiedName(QStringLiteral("0001.JPG"));
  FPhotos[0]->SetMarkerValue(1, 7);
  ASSERT_EQ(RegisterPhotos(FRoot, FD2, {FPhotos[0], FPhotos[1]}, false), kRegisterMoved);
  EXPECT_EQ(history.UndoName(), QStringLiteral("登録先の変更 2 枚"));
  {
    // A default-constructed group merges the two unregistrations into one step of the sorting
    // history.
    const TUndoGroup group;
    UnregisterPhoto(Slot(1), FPhotos[1]);
    UnregisterPhoto(Slot(2), FPhotos[2]);
  }
  EXPECT_EQ(history.UndoName(), QStringLiteral("登録の解除 2 枚"));
  EXPECT_EQ(history.UndoCount(), 3);
  // The send-to panel's one-photo registration takes the photo out of its old folder on the
  // way: still one step.
  ASSERT_EQ(RegisterPhoto(FRoot, FD1, FPhotos[0], true, true, false), 1);
  EXPECT_EQ(history.UndoCount(), 4);
  EXPECT_EQ(history.UndoName(), QStringLiteral("登録先の変更 1 枚"));
  ASSERT_TRUE(history.Undo().Done);
  EXPECT_EQ(Slot(0), FD2);
  EXPECT_EQ(FD1->FindMember(FPhotos[0]), nullptr);
  EXPECT_NE(FD2->FindMember(FPhotos[0]), nullptr);
  // A redo followed by an undo leaves the state just checked, before the earlier steps are undone.
  history.Redo();
  history.Undo();

  // Photo 1 returns to D2, where the move had put it; photo 2 returns to D1, having never moved.
  ASSERT_TRUE(history.Undo().Done);  // the removal
  EXPECT_EQ(Slot(1), FD2);
  EXPECT_EQ(Slot(2), FD1);
  ASSERT_TRUE(history.Undo().Done);  // the move
  EXPECT_EQ(Slot(0), FD1);
  EXPECT_EQ(Slot(1), FD1);
  EXPECT_NE(FD1->FindMember(FPhotos[0]), nullptr);
  EXPECT_EQ(FD2->FindMember(FPhotos[0]), nullptr);
  EXPECT_TRUE(FPhotos[0]->IsCopied());
  EXPECT_EQ(FPhotos[0]->CopiedName(), QStringLiteral("0001.JPG"));
  EXPECT_EQ(FPhotos[0]->MarkerValue(1), 7);
  // The registration path returns to exactly what it was, not just to the same album.
  EXPECT_EQ(FPhotos[0]->RegistrationPath(9), pathInD1);
  ASSERT_TRUE(history.Undo().Done);  // the first registration
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Slot(i), nullptr) << i;
  EXPECT_EQ(FD1->ItemCount(), 0);
  EXPECT_TRUE(FPhotos[0]->RegistrationName(9).isEmpty());

  // Redoes registration, move and removal in order: photo 0 ends in D2, photos 1 and 2 are
  // unregistered.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(history.Redo().Done);
  EXPECT_EQ(Slot(0), FD2);
  EXPECT_EQ(Slot(1), nullptr);
  EXPECT_EQ(Slot(2), nullptr);
  // Redoing the move clears the copy state again, as the original move did.
  EXPECT_FALSE(FPhotos[0]->IsCopied());
  EXPECT_EQ(FD2->ItemCount(), 1);
  EXPECT_EQ(FD1->ItemCount(), 0);
}

TEST_F(PhotoStepsTest, PhotosGoneOrChangedSinceAreSkippedByNameAndTheRestIsUndone) {
  TUndoHistory& history = SortingHistory();
  ASSERT_EQ(RegisterPhotos(FRoot, FD1, FPhotos, false), kRegisterAdded);
  // Each of photos 0 to 2 gets a different reason to be skipped; photo 3 is left untouched.
  FPhotos[0]->SetFileSize(5555);  // the updater saw the file change
  FPhotos[1]->MarkDeleted();
  // Another file under the name the record had: the record is not that photo.
  FFolder.RemoveItem(FPhotos[2]);
  FPhotos[2]->SetFileName(QStringLiteral("Q2.JPG"));
  FFolder.InsertItemSorted(FPhotos[2]);

  const TUndoOutcome outcome = history.Undo();
  EXPECT_TRUE(outcome.Done);
  // Skipped names come in the reverse of the order the photos were registered, by the name each
  // record had.
  EXPECT_EQ(outcome.Skipped, (QStringList{QStringLiteral("P2.JPG"), QStringLiteral("P1.JPG"),
                                          QStringLiteral("P0.JPG")}));
  // Only the unchanged photo leaves D1; the skipped three keep their registration.
  EXPECT_EQ(Slot(3), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Slot(i), FD1) << i;
}

TEST_F(PhotoStepsTest, EveryRecordedKindIsUndoneAndRedone) {
  TCatalogItem* photo = FPhotos[0];
  struct TCase {
    TPhotoStepKind Kind;
    QString Name;
    std::function<void()> Change;
    std::function<bool()> Changed;
  };
  std::array<uint8_t, 28> correction{};
  correction[0] = 1;
  correction[3] = 40;
  const std::vector<TCase> cases = {
      {TPhotoStepKind::pskMark, QStringLiteral("マーク 1 枚"),
       [&] {
         photo->SetStarLevel(2);
         photo->SetRetakeRequest(true);
         photo->IncPrintCount();
         photo->IncPrintCount();
         photo->SetDeleteReserve(true);
       },
       [&] {
         return photo->StarLevel() == 2 && photo->RetakeRequest() && photo->PrintCount() == 2 &&
                photo->DeleteReserve();
       }},
      {TPhotoStepKind::pskRotation, QStringLiteral("回転 1 枚"), [&] { photo->RotateRight(); },
       [&] { return photo->Orientation() != 1; }},
      {TPhotoStepKind::pskCorrection, QStringLiteral("補正 1 枚"),
       [&] { photo->SetCorrection(correction); },
       [&] { return photo->Correction() == correction; }},
      {TPhotoStepKind::pskComment, QStringLiteral("コメント 1 枚"),
       [&] { photo->SetComment(QStringLiteral("配筋検査")); },
       [&] { return photo->Comment() == QStringLiteral("配筋検査"); }},
      {TPhotoStepKind::pskPhotographer, QStringLiteral("撮影者 1 枚"),
       [&] { photo->SetPhotographer(QStringLiteral("山田")); },
       [&] { return photo->Photographer() == QStringLiteral("山田"); }},
  };
  TUndoHistory& history = SortingHistory();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    // The facts are taken before each case, so an undo must bring back exactly this snapshot.
    const TPhotoFacts before = TPhotoFacts::Of(*photo, nullptr);
    {
      // The recorder compares the photos when it goes out of scope and records a step only if they
      // changed.
      const TPhotoStepRecorder step(c.Kind, {photo});
      c.Change();
    }
    ASSERT_TRUE(c.Changed());
    EXPECT_EQ(history.UndoName(), c.Name);
    ASSERT_TRUE(history.Undo().Done);
    // Undo restores every recorded fact, not just the one this kind changed.
    EXPECT_TRUE(TPhotoFacts::Of(*photo, nullptr) == before);
    ASSERT_TRUE(history.Redo().Done);
    // Redo reapplies the change the case made, checked through the same predicate.
    EXPECT_TRUE(c.Changed());
  }
}

TEST_F(PhotoStepsTest, TypingIsOneStepAndNothingIsRecordedWithoutAChange) {
  TUndoHistory& history = SortingHistory();
  for (const char* text : {"配", "配筋", "配筋検査"}) {
    // With the last argument true, successive recorders on the same photo and kind merge into one
    // step.
    const TPhotoStepRecorder step(TPhotoStepKind::pskComment, {FPhotos[0]}, nullptr, true);
    FPhotos[0]->SetComment(QString::fromUtf8(text));
  }
  { const TPhotoStepRecorder step(TPhotoStepKind::pskRotation, {FPhotos[1]}); }
  // One step: the three typed comments merged, and the empty rotation was not recorded.
  EXPECT_EQ(history.UndoCount(), 1);
  ASSERT_TRUE(history.Undo().Done);
  // Undoing the merged step goes back to before the first keystroke, not to "配筋".
  EXPECT_TRUE(FPhotos[0]->Comment().isEmpty());
  // The dialogs' operations record as well.
  EXPECT_EQ(ChangeComment(*FPhotos[0], QStringLiteral("床")), TEditResult::erChanged);
  EXPECT_EQ(ChangePhotographer(FPhotos[0], QString(), QStringLiteral("佐藤"), nullptr),
            TEditResult::erChanged);
  EXPECT_EQ(history.UndoName(), QStringLiteral("撮影者 1 枚"));
  history.Undo();
  EXPECT_EQ(history.UndoName(), QStringLiteral("コメント 1 枚"));
  history.Undo();
  EXPECT_TRUE(FPhotos[0]->Comment().isEmpty());
  EXPECT_TRUE(FPhotos[0]->Photographer().isEmpty());
}

TEST_F(PhotoStepsTest, AStepIntoAFolderDeletedSinceLeavesItsPhotosAlone) {
  TUndoHistory& history = SortingHistory();
  ASSERT_EQ(RegisterPhotos(FRoot, FD1, {FPhotos[0]}, false), kRegisterAdded);
  ASSERT_EQ(RegisterPhotos(FRoot, FD2, {FPhotos[0]}, false), kRegisterMoved);
  // The album the move would return to is gone, so that undo skips the photo.
  FD1->Delete();
  const TUndoOutcome outcome = history.Undo();
  EXPECT_EQ(outcome.Skipped, QStringList{QStringLiteral("P0.JPG")});
  // The photo stays in D2 rather than being placed in the deleted folder.
  EXPECT_EQ(Slot(0), FD2);
}

// The two steps that change the files.
class FileStepsTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::CreateCatalogUpdateMaster();
    SortingHistory().Clear();
    // Each test gets its own folder on disk, so renames and Exif writes do not collide.
    FDir = marlo::test::MakeTempFolder(QStringLiteral("undo-files"));
    FFolder = std::make_unique<engine::TFolder>(FDir);
  }
  void TearDown() override {
    SortingHistory().Clear();
    FFolder.reset();
    engine::StopCatalogUpdateDelivery();
    engine::FreeCatalogUpdateMaster();
  }
  TCatalogItem* Photo(const QString& name) {
    // Writes a real JPEG whose Exif date is this same moment, so the record and the file agree.
    EXPECT_TRUE(test::WritePhoto(FDir + u'/' + name, test::At(2020, 5, 6, 7)));
    bool created = false;
    TCatalogItem* item = FFolder->FindOrCreateItem(name, created);
    item->SetFileKind(1);
    item->SetExifState(1);
    item->SetShootingDate(core::QDateTimeToDateTime(test::At(2020, 5, 6, 7)));
    // File date and size are read from disk, as the file steps compare against them to tell
    // whether the file changed.
    item->SetFileDate(core::GetFileUpdateDateTime(item->FullPath()));
    item->SetFileSize(QFileInfo(item->FullPath()).size());
    return item;
  }
  QString FDir;
  std::unique_ptr<engine::TFolder> FFolder;
};

TEST_F(FileStepsTest, RenameIsUndoneOnDiskAndRedone) {
  TCatalogItem* photo = Photo(QStringLiteral("A.JPG"));
  ASSERT_EQ(RenamePhotoFile(*photo, QStringLiteral("B")), TRenameResult::rrRenamed);
  TUndoHistory& history = SortingHistory();
  EXPECT_EQ(history.UndoName(), QStringLiteral("ファイル名の変更 1 枚"));
  // An empty Skipped list means the file was renamed back on disk.
  ASSERT_TRUE(history.Undo().Skipped.isEmpty());
  EXPECT_EQ(photo->FileName(), QStringLiteral("A.JPG"));
  EXPECT_TRUE(QFileInfo::exists(FDir + QStringLiteral("/A.JPG")));
  EXPECT_FALSE(QFileInfo::exists(FDir + QStringLiteral("/B.JPG")));
  ASSERT_TRUE(history.Redo().Skipped.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(FDir + QStringLiteral("/B.JPG")));
  // Another file took the old name meanwhile: the undo never replaces it.
  ASSERT_TRUE(marlo::test::WriteWholeFile(FDir + QStringLiteral("/A.JPG"), "other"));
  // The undo is skipped under the photo's current name and leaves both the record and the other
  // file alone.
  EXPECT_EQ(history.Undo().Skipped, QStringList{QStringLiteral("B.JPG")});
  EXPECT_EQ(photo->FileName(), QStringLiteral("B.JPG"));
  QFile other(FDir + QStringLiteral("/A.JPG"));
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_EQ(other.readAll(), QByteArray("other"));
}

TEST_F(FileStepsTest, ShootingDateIsWrittenBackThroughThePatchUnlessTheFileChanged) {
  ASSERT_TRUE(marlo::test::HasTool(QStringLiteral("exiftool")))
      << "exiftool is required by this test";
  TCatalogItem* photo = Photo(QStringLiteral("D.JPG"));
  const double old = photo->ShootingDate();
  // A date well away from the file's 2020-05-06 07:00, so each direction shows up.
  const double when = core::QDateTimeToDateTime(QDateTime(QDate(2021, 12, 31), QTime(23, 58, 7)));
  ASSERT_EQ(ChangePhotoShootingDate(*photo, when), TEditResult::erChanged);
  TUndoHistory& history = SortingHistory();
  EXPECT_EQ(history.UndoName(), QStringLiteral("撮影日時の変更 1 枚"));
  ASSERT_TRUE(history.Undo().Skipped.isEmpty());
  EXPECT_DOUBLE_EQ(photo->ShootingDate(), old);
  // The undo rewrites the file itself: its DateTimeOriginal is back to the moment written when the
  // photo was created.
  EXPECT_EQ(
      marlo::test::ExifToolRead(photo->FullPath(), {QStringLiteral("DateTimeOriginal")}, false)
          .value(QStringLiteral("DateTimeOriginal"))
          .toString(),
      QStringLiteral("2020:05:06 07:00:00"));
  ASSERT_TRUE(history.Redo().Skipped.isEmpty());
  EXPECT_DOUBLE_EQ(photo->ShootingDate(), when);
  // The updater saw the file change (another program rewrote it): the date stays.
  photo->SetFileSize(photo->FileSize() + 10);
  EXPECT_EQ(history.Undo().Skipped, QStringList{QStringLiteral("D.JPG")});
  EXPECT_DOUBLE_EQ(photo->ShootingDate(), when);
}

}  // namespace
}  // namespace marlo::projects
