#pragma once

// The undoable steps of sorting: what a step changed in the photo records (registrations, marks,
// turns, corrections, texts) and the two steps that change the files themselves (the file name
// and the shooting date written into the file).
//
// Each photo of a step keeps the facts that identify its file as the step left it (path, size,
// file date). A photo whose record no longer shows those facts (the file is gone, or the updater
// saw it change) is skipped and reported; nothing is ever applied onto another photo. Photo
// records and albums stay allocated while the engine runs, so the history is cleared before the
// engine stops. UI thread only.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "projects/undo_history.h"

namespace marlo::engine {
class TAlbum;
class TCatalogItem;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::projects {

// What kind of change a recorded step is; names it.
enum class TPhotoStepKind : uint8_t {
  pskRegistration = 0,  // "登録", "登録先の変更" or "登録の解除", by what the step did
  pskMark = 1,
  pskRotation = 2,
  pskCorrection = 3,
  pskComment = 4,
  pskPhotographer = 5,
};

// The file facts a step relies on.
struct TPhotoIdentity {
  QString Path;
  int64_t Size = 0;
  double FileDate = 0;
  static TPhotoIdentity Of(const engine::TCatalogItem& photo);
  // The record still stands for the same, unchanged file.
  bool Matches(const engine::TCatalogItem& photo) const;
};

// The undoable facts of one photo record.
struct TPhotoFacts {
  std::array<engine::TCustomFolder*, 3> Album{};  // registration slots of the types 7, 8, 9
  std::array<QString, 3> RegName, RegPath;
  std::array<int32_t, 3> MemberValue{};
  bool InTarget = false;  // member of the recorder's album (albums without a slot)
  bool Copied = false;
  QString CopiedName;
  bool Retake = false;
  std::array<int32_t, 3> Marker{};
  bool RegistrationFlag = false;
  uint8_t Star = 0;
  uint8_t PrintCount = 0;
  bool DeleteReserve = false;
  uint16_t Orientation = 1;
  std::array<uint8_t, 28> Correction{};
  QString Comment;
  QString Photographer;
  bool operator==(const TPhotoFacts&) const = default;

  static TPhotoFacts Of(engine::TCatalogItem& photo, engine::TAlbum* target);
};

// Records the photos' facts when made and, when it goes, pushes one step onto the program's
// history for the photos whose facts changed in between. Nested recorders record nothing (the
// outermost sees all), nor does a recorder while a step is applied. coalesce lets consecutive
// steps of the same kind on the same one photo become one (typing a comment).
class TPhotoStepRecorder {
 public:
  TPhotoStepRecorder(TPhotoStepKind kind, const std::vector<engine::TCatalogItem*>& photos,
                     engine::TAlbum* target = nullptr, bool coalesce = false);
  ~TPhotoStepRecorder();
  TPhotoStepRecorder(const TPhotoStepRecorder&) = delete;
  TPhotoStepRecorder& operator=(const TPhotoStepRecorder&) = delete;

 private:
  struct TBefore {
    engine::TCatalogItem* Photo;
    TPhotoFacts Facts;
  };
  bool FActive = false;
  TPhotoStepKind FKind;
  engine::TAlbum* FTarget;
  bool FCoalesce;
  std::vector<TBefore> FBefore;
};

// A file renamed from one name to another in its folder.
std::unique_ptr<TUndoStep> MakeFileNameStep(engine::TCatalogItem& photo, const QString& oldName);
// A shooting date written into the file; the photo record shows the new date already.
std::unique_ptr<TUndoStep> MakeShootingDateStep(engine::TCatalogItem& photo, double oldDate);

}  // namespace marlo::projects
