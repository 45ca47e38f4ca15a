/*
 * Undo and redo steps for edits to photo records, kept in SortingHistory. A TPhotoStepRecorder
 * snapshots each listed photo's facts (slots, target membership, marks, counts, texts) when
 * created and compares them when destroyed; only photos that changed go into one TPhotoStateStep
 * holding before and after. Undo and redo write a snapshot back through ApplyFacts, which touches
 * only the parts that differ and raises one event per kind of change. A photo whose file identity
 * no longer matches, or whose wanted album is deleted, is skipped and reported by file name. File
 * name and shooting date steps instead repeat the edit through RenamePhotoFile and
 * ChangePhotoShootingDate, so the disk is checked and written the same way as the first time.
 */
#include "projects/photo_steps.h"

#include <QFileInfo>
#include <algorithm>
#include <set>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "projects/photo_info_edit.h"

namespace marlo::projects {

using engine::TAlbum;
using engine::TCatalogItem;
using engine::TCustomFolder;

namespace {

// Slot types 7, 8 and 9 map to array index 0, 1 and 2 in TPhotoFacts.
constexpr int kFirstSlotType = 7;
constexpr int kSlotCount = 3;

QString CountName(const QString& what, size_t count) {
  return QStringLiteral("%1 %2 枚").arg(what).arg(count);
}

// The file name comes from the path saved in the identity, so a skipped photo is named as it was
// when last matched.
QString FileNameOf(const TPhotoIdentity& identity) {
  return QFileInfo(identity.Path).fileName();
}

bool IsDeletedAlbum(const TCustomFolder* folder) {
  // A folder that is null or not a TAlbum never counts as deleted.
  const auto* album = dynamic_cast<const TAlbum*>(folder);
  return album != nullptr && album->IsDeleted();
}

// Puts want into the photo's record; the albums whose members changed are added to touched.
void ApplyFacts(TCatalogItem& photo, TAlbum* target, const TPhotoFacts& want,
                std::set<TCustomFolder*>& touched) {
  // The current facts are read first, so only parts that differ are written and announced.
  const TPhotoFacts now = TPhotoFacts::Of(photo, target);
  bool registration = false;
  for (int i = 0; i < kSlotCount; ++i) {
    const int type = kFirstSlotType + i;
    // A slot change moves membership too: the photo leaves the old album and joins the wanted one
    // with its saved member value, then the slot is set.
    if (now.Album[i] != want.Album[i]) {
      if (auto* old = dynamic_cast<TAlbum*>(now.Album[i])) {
        old->RemoveMember(&photo);
        touched.insert(old);
      }
      if (auto* album = dynamic_cast<TAlbum*>(want.Album[i])) {
        album->AddMember(&photo, want.MemberValue[i]);
        touched.insert(album);
      }
      photo.SetRegistrationAlbum(type, want.Album[i]);
      registration = true;
    }
    // Name and path are written together whenever either differs.
    if (now.RegName[i] != want.RegName[i] || now.RegPath[i] != want.RegPath[i]) {
      photo.SetRegistrationName(type, want.RegName[i]);
      photo.SetRegistrationPath(type, want.RegPath[i]);
      registration = true;
    }
  }
  if (target != nullptr && now.InTarget != want.InTarget) {
    // Target membership uses -1, the value RegisterPhotos gives.
    if (want.InTarget)
      target->AddMember(&photo, -1);
    else
      target->RemoveMember(&photo);
    touched.insert(target);
    registration = true;
  }
  // The copy state is written as one group when any part of it differs, including all three marker
  // values.
  if (now.Copied != want.Copied || now.CopiedName != want.CopiedName || now.Marker != want.Marker ||
      now.RegistrationFlag != want.RegistrationFlag) {
    photo.SetIsCopied(want.Copied);
    photo.SetCopiedName(want.CopiedName);
    for (int i = 0; i < kSlotCount; ++i) photo.SetMarkerValue(i, want.Marker[i]);
    photo.SetRegistrationFlag(want.RegistrationFlag);
    registration = true;
  }
  // All registration parts share this single cuAlbumChanged, however many of them changed.
  if (registration) engine::RaiseCatalogUpdateEvent(&photo, engine::cuAlbumChanged);
  if (now.Retake != want.Retake) {
    photo.SetRetakeRequest(want.Retake);
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuRetakeChanged);
  }
  if (now.Star != want.Star) {
    photo.SetStarLevel(want.Star);
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuStarChanged);
  }
  if (now.PrintCount != want.PrintCount) {
    // The count only steps; it is bounded, so the loop is too.
    for (int guard = 0; guard < 512 && photo.PrintCount() < want.PrintCount; ++guard)
      photo.IncPrintCount();
    for (int guard = 0; guard < 512 && photo.PrintCount() > want.PrintCount; ++guard)
      photo.DecPrintCount();
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuPrintCountChanged);
  }
  if (now.DeleteReserve != want.DeleteReserve) {
    photo.SetDeleteReserve(want.DeleteReserve);
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuDeleteReserveChanged);
  }
  if (now.Orientation != want.Orientation) {
    photo.SetOrientation(want.Orientation);
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuTurned);
  }
  if (now.Correction != want.Correction) {
    photo.SetCorrection(want.Correction);
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuCorrectionChanged);
  }
  if (now.Comment != want.Comment) {
    photo.SetComment(want.Comment);
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuCommentChanged);
  }
  if (now.Photographer != want.Photographer) {
    photo.SetPhotographer(want.Photographer);
    engine::RaiseCatalogUpdateEvent(&photo, engine::cuPhotographerChanged);
  }
}

// The record changes of one action on a set of photos.
class TPhotoStateStep : public TUndoStep {
 public:
  // Photo is the record; Before and After are its facts around the action; Identity is the file it
  // had when last applied.
  struct TEntry {
    TCatalogItem* Photo;
    TPhotoFacts Before, After;
    TPhotoIdentity Identity;
  };

  TPhotoStateStep(TPhotoStepKind kind, TAlbum* target, bool coalesce, std::vector<TEntry> entries)
      : FKind(kind), FTarget(target), FCoalesce(coalesce), FEntries(std::move(entries)) {}

  // The name holds the entry count: three photos in a mark step give "マーク 3 枚".
  QString Name() const override {
    const size_t count = FEntries.size();
    switch (FKind) {
      case TPhotoStepKind::pskRegistration:
        return CountName(RegistrationWord(), count);
      case TPhotoStepKind::pskMark:
        return CountName(QStringLiteral("マーク"), count);
      case TPhotoStepKind::pskRotation:
        return CountName(QStringLiteral("回転"), count);
      case TPhotoStepKind::pskCorrection:
        return CountName(QStringLiteral("補正"), count);
      case TPhotoStepKind::pskComment:
        return CountName(QStringLiteral("コメント"), count);
      case TPhotoStepKind::pskPhotographer:
        return CountName(QStringLiteral("撮影者"), count);
    }
    // Reached only for a kind outside the enum.
    return CountName(QString(), count);
  }

  void Undo(QStringList& skipped) override { ApplyAll(true, skipped); }
  void Redo(QStringList& skipped) override { ApplyAll(false, skipped); }

  bool MergeWith(TUndoStep& next, bool grouped) override {
    auto* other = dynamic_cast<TPhotoStateStep*>(&next);
    // Steps merge only with the same kind and the same target.
    if (other == nullptr || other->FKind != FKind || other->FTarget != FTarget) return false;
    // Outside a group, only two coalescing steps of one and the same photo merge, such as repeated
    // edits of one photo.
    if (!grouped &&
        !(FCoalesce && other->FCoalesce && FEntries.size() == 1 && other->FEntries.size() == 1 &&
          FEntries.front().Photo == other->FEntries.front().Photo))
      return false;
    for (TEntry& entry : other->FEntries) {
      auto same = std::find_if(FEntries.begin(), FEntries.end(),
                               [&](const TEntry& e) { return e.Photo == entry.Photo; });
      if (same == FEntries.end()) {
        FEntries.push_back(std::move(entry));
      } else {
        same->After = entry.After;
        same->Identity = entry.Identity;
      }
    }
    return true;
  }

 private:
  QString RegistrationWord() const {
    // removed starts true, so a step whose entries fill no slot and add nothing to the target is
    // named as a removal.
    bool moved = false, removed = true;
    for (const TEntry& e : FEntries)
      for (int i = 0; i < kSlotCount; ++i) {
        if (e.Before.Album[i] == e.After.Album[i]) continue;
        if (e.After.Album[i] != nullptr) removed = false;
        // A slot that goes from one album to another makes it a change of destination, which wins
        // over the other names.
        if (e.Before.Album[i] != nullptr && e.After.Album[i] != nullptr) moved = true;
      }
    for (const TEntry& e : FEntries)
      if (!e.Before.InTarget && e.After.InTarget) removed = false;
    if (moved) return QStringLiteral("登録先の変更");
    return removed ? QStringLiteral("登録の解除") : QStringLiteral("登録");
  }

  void ApplyAll(bool undo, QStringList& skipped) {
    std::set<TCustomFolder*> touched;
    // Undone last first, so that a photo listed twice ends where it started.
    const auto apply = [&](TEntry& entry) {
      const TPhotoFacts& want = undo ? entry.Before : entry.After;
      // A wanted slot album that is deleted, or wanted membership in a deleted target, skips the
      // photo instead of adding it to a dead album.
      const bool albumGone = std::any_of(want.Album.begin(), want.Album.end(), IsDeletedAlbum) ||
                             (want.InTarget && FTarget != nullptr && FTarget->IsDeleted());
      // A photo whose file was moved, resized or re-dated since the step was taken is skipped
      // whole, not partly restored.
      if (!entry.Identity.Matches(*entry.Photo) || albumGone) {
        skipped << FileNameOf(entry.Identity);
        return;
      }
      ApplyFacts(*entry.Photo, FTarget, want, touched);
      // The identity is refreshed so the next undo or redo compares against the file as it is now.
      entry.Identity = TPhotoIdentity::Of(*entry.Photo);
    };
    if (undo)
      std::for_each(FEntries.rbegin(), FEntries.rend(), apply);
    else
      std::for_each(FEntries.begin(), FEntries.end(), apply);
    // Each album touched by any photo announces itself once, after all photos are done.
    for (TCustomFolder* album : touched)
      album->DoChanged(engine::TFolderUpdateType::futItemsChanged, 0);
  }

  TPhotoStepKind FKind;
  // Null when the recorder's target was a slot type, because slot membership is tracked in the
  // slot facts.
  TAlbum* FTarget;
  bool FCoalesce;
  std::vector<TEntry> FEntries;
};

class TFileNameStep : public TUndoStep {
 public:
  // FNew is read from the record, so the step must be made after the record holds the new name.
  TFileNameStep(TCatalogItem& photo, const QString& oldName)
      : FPhoto(&photo),
        FOld(oldName),
        FNew(photo.FileName()),
        FIdentity(TPhotoIdentity::Of(photo)) {}
  QString Name() const override { return CountName(QStringLiteral("ファイル名の変更"), 1); }
  void Undo(QStringList& skipped) override { RenameTo(FOld, skipped); }
  void Redo(QStringList& skipped) override { RenameTo(FNew, skipped); }

 private:
  void RenameTo(const QString& name, QStringList& skipped) {
    // The rename repeats every check of a first rename; if the name is taken meanwhile or the file
    // has changed, the photo is skipped.
    if (!FIdentity.Matches(*FPhoto) || RenamePhotoFile(*FPhoto, name) != TRenameResult::rrRenamed) {
      skipped << FileNameOf(FIdentity);
      return;
    }
    // The path changed with the rename; without refreshing, the next Matches would fail on the old
    // path.
    FIdentity = TPhotoIdentity::Of(*FPhoto);
  }

  TCatalogItem* FPhoto;
  QString FOld, FNew;
  TPhotoIdentity FIdentity;
};

class TShootingDateStep : public TUndoStep {
 public:
  // FNew is read from the record, so the step must be made after the record holds the new date.
  TShootingDateStep(TCatalogItem& photo, double oldDate)
      : FPhoto(&photo),
        FOld(oldDate),
        FNew(photo.ShootingDate()),
        FIdentity(TPhotoIdentity::Of(photo)) {}
  QString Name() const override { return CountName(QStringLiteral("撮影日時の変更"), 1); }
  void Undo(QStringList& skipped) override { WriteDate(FOld, skipped); }
  void Redo(QStringList& skipped) override { WriteDate(FNew, skipped); }

 private:
  // The date goes back into the file through the same checked patch that wrote it.
  void WriteDate(double date, QStringList& skipped) {
    // Only erFailed skips; erSame means the file already holds that date.
    if (!FIdentity.Matches(*FPhoto) ||
        ChangePhotoShootingDate(*FPhoto, date) == TEditResult::erFailed) {
      skipped << FileNameOf(FIdentity);
      return;
    }
    // Writing the date changes the record's file date, so the identity is taken again.
    FIdentity = TPhotoIdentity::Of(*FPhoto);
  }

  TCatalogItem* FPhoto;
  double FOld, FNew;
  TPhotoIdentity FIdentity;
};

}  // namespace

TPhotoIdentity TPhotoIdentity::Of(const TCatalogItem& photo) {
  // Path, size and file date together identify the file the facts belong to.
  return {photo.FullPath(), photo.FileSize(), photo.FileDate()};
}

bool TPhotoIdentity::Matches(const TCatalogItem& photo) const {
  // A deleted record or a missing file never matches, and the file date must be exactly equal.
  return !photo.IsDeleted() && photo.Presence() != engine::psMissing && photo.FullPath() == Path &&
         photo.FileSize() == Size && photo.FileDate() == FileDate;
}

TPhotoFacts TPhotoFacts::Of(TCatalogItem& photo, TAlbum* target) {
  TPhotoFacts facts;
  for (int i = 0; i < kSlotCount; ++i) {
    const int type = kFirstSlotType + i;
    facts.Album[i] = photo.RegistrationAlbum(type);
    facts.RegName[i] = photo.RegistrationName(type);
    facts.RegPath[i] = photo.RegistrationPath(type);
    // MemberValue is filled only when the slot album lists the photo; otherwise it keeps the value
    // TPhotoFacts starts with.
    if (auto* album = dynamic_cast<TAlbum*>(facts.Album[i]))
      if (engine::TAlbumItem* member = album->FindMember(&photo))
        facts.MemberValue[i] = member->Value;
    facts.Marker[i] = photo.MarkerValue(i);
  }
  // Without a target, InTarget is false.
  facts.InTarget = target != nullptr && target->FindMember(&photo) != nullptr;
  facts.Copied = photo.IsCopied();
  facts.CopiedName = photo.CopiedName();
  facts.Retake = photo.RetakeRequest();
  facts.RegistrationFlag = photo.RegistrationFlag();
  facts.Star = photo.StarLevel();
  facts.PrintCount = photo.PrintCount();
  facts.DeleteReserve = photo.DeleteReserve();
  facts.Orientation = photo.Orientation();
  facts.Correction = photo.Correction();
  facts.Comment = photo.Comment();
  facts.Photographer = photo.Photographer();
  return facts;
}

TPhotoStepRecorder::TPhotoStepRecorder(TPhotoStepKind kind,
                                       const std::vector<TCatalogItem*>& photos, TAlbum* target,
                                       bool coalesce)
    : FKind(kind), FTarget(target), FCoalesce(coalesce) {
  TUndoHistory& history = SortingHistory();
  // While the history replays a step, nothing is recorded, so undo and redo leave no new steps.
  if (history.Applying()) return;
  FActive = history.EnterRecording();
  // LeaveRecording is called even when entry is refused, so entries and leaves stay paired.
  if (!FActive) {
    history.LeaveRecording();
    return;
  }
  // Slot types keep their membership in the slot; only other albums are followed as target.
  if (FTarget != nullptr && FTarget->AlbumType() >= kFirstSlotType &&
      FTarget->AlbumType() < kFirstSlotType + kSlotCount)
    FTarget = nullptr;
  std::set<TCatalogItem*> seen;
  // Nulls and repeats are dropped: {a, a, null} yields one entry for a.
  for (TCatalogItem* photo : photos)
    if (photo != nullptr && seen.insert(photo).second)
      FBefore.push_back({photo, TPhotoFacts::Of(*photo, FTarget)});
}

TPhotoStepRecorder::~TPhotoStepRecorder() {
  if (!FActive) return;
  TUndoHistory& history = SortingHistory();
  // Recording ends before the step is pushed.
  history.LeaveRecording();
  std::vector<TPhotoStateStep::TEntry> entries;
  for (TBefore& before : FBefore) {
    TPhotoFacts after = TPhotoFacts::Of(*before.Photo, FTarget);
    // Unchanged photos leave no entry; when none changed, no step is pushed.
    if (after == before.Facts) continue;
    entries.push_back({before.Photo, std::move(before.Facts), std::move(after),
                       TPhotoIdentity::Of(*before.Photo)});
  }
  if (entries.empty()) return;
  // A history that cannot take the step costs the user the undo of it, never the change itself.
  try {
    // Only std::exception is caught; the record changes already made stay.
    history.Push(std::make_unique<TPhotoStateStep>(FKind, FTarget, FCoalesce, std::move(entries)));
  } catch (const std::exception&) {
  }
}

// The step reads the new name from photo, so call this after the record was renamed.
std::unique_ptr<TUndoStep> MakeFileNameStep(TCatalogItem& photo, const QString& oldName) {
  return std::make_unique<TFileNameStep>(photo, oldName);
}

std::unique_ptr<TUndoStep> MakeShootingDateStep(TCatalogItem& photo, double oldDate) {
  return std::make_unique<TShootingDateStep>(photo, oldDate);
}

}  // namespace marlo::projects
