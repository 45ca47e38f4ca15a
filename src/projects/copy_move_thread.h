#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/shell_file_operation.h"
#include "platform/thread.h"
#include "projects/copy_move_item.h"

namespace marlo::engine {
class TCatalogItem;
class TFolder;
}  // namespace marlo::engine

namespace marlo::projects {

class TCopyMoveThread;

// Answers of the overwrite and read-only questions; 1 and 3 stand for the rest of the run.
inline constexpr int caNo = 0, caNoToAll = 1, caYes = 2, caYesToAll = 3, caCancel = 4;

// The events of a run. Each is called on the main thread while the run waits for it.
using TCopyMoveProgressEvent =
    std::function<void(TCopyMoveThread* thread, TCopyMoveItem* item, int percent)>;
// Items of the run that collide (with each other, or with the existing records given);
// apply and answer say how to treat them (this program leaves them: answer 0).
using TCopyMoveCollisionsEvent = std::function<void(
    TCopyMoveThread* thread, const std::vector<TCopyMoveItem*>& items, bool& apply, int& answer,
    const std::vector<engine::TCatalogItem*>& existing)>;
using TCopyMoveOverwriteEvent =
    std::function<void(TCopyMoveThread* thread, engine::TCatalogItem* existing, int& answer,
                       engine::TCatalogItem* source)>;
using TCopyMoveReadOnlyEvent =
    std::function<void(TCopyMoveThread* thread, engine::TCatalogItem* existing, int& answer)>;
// A photo that could not be written; its source is untouched.
using TCopyMoveProblemEvent =
    std::function<void(TCopyMoveThread* thread, const core::TShellProblem& problem)>;

// Copies or moves photo files into a disk folder of the engine's folder tree and keeps the
// photo records in step: a copy gets a record of its own with the source's information (or an
// existing record of that name takes it over); a moved photo's record goes with the file.
//
// Created suspended; set the events, then Start. Frees itself when it ends, after OnTerminate
// (set with SetOnTerminate) ran on the main thread: nobody may touch it afterwards. Terminate
// asks it to stop after the photo in hand. It owns its items; the photo records stay the
// engine's. The records are changed under their own locks from this thread; album changes and
// all events go through the main thread. Any failure ends the run quietly.
class TCopyMoveThread : public platform::TThread {
 public:
  TCopyMoveThread(const std::vector<engine::TCatalogItem*>& photos, const QString& destPath,
                  bool copy);
  ~TCopyMoveThread() override;

  void SetOnProgress(TCopyMoveProgressEvent handler) { FOnProgress = std::move(handler); }
  void SetOnCollisions(TCopyMoveCollisionsEvent handler) { FOnCollisions = std::move(handler); }
  void SetOnOverwrite(TCopyMoveOverwriteEvent handler) { FOnOverwrite = std::move(handler); }
  void SetOnReadOnly(TCopyMoveReadOnlyEvent handler) { FOnReadOnly = std::move(handler); }
  void SetOnProblem(TCopyMoveProblemEvent handler) { FOnProblem = std::move(handler); }

  QString DestPath() const { return FDestPath; }
  bool CopyFlag() const { return FCopy; }
  // The destination's folder record once the run found it, else none.
  engine::TFolder* DestFolder() const;
  // Photo records written in the destination, and their number.
  std::vector<engine::TCatalogItem*> DoneList() const;
  int DoneCount() const;
  // What the progress event reports.
  TCopyMoveItem* CurrentItem() const;
  int Percent() const;

 protected:
  void Execute() override;

 private:
  void Run();
  void BuildItems();
  bool FindDestination();
  void ReportSameNameGroups();
  void ReportExistingCollisions();
  // One item: false when the run is to end (cancelled by an answer).
  bool Process(TCopyMoveItem* item);
  int Ask(int& standing, const std::function<void(int&)>& question);
  bool Write(TCopyMoveItem* item, engine::TCatalogItem* existing);
  void Problem(const core::TShellProblem& problem);
  void Done(engine::TCatalogItem* record);

  std::vector<engine::TCatalogItem*> FPhotos;
  TCopyMoveItemList FItems;
  QString FDestPath;
  bool FCopy;
  engine::TFolder* FDestFolder = nullptr;
  std::vector<engine::TFolder*> FSourceFolders;  // left by moved photos
  std::vector<engine::TCatalogItem*> FDoneList;
  int FDoneCount = 0;
  std::vector<TCopyMoveItem*> FCollisionItems;
  std::vector<engine::TCatalogItem*> FCollisionRecords;
  int FCollisionAnswer = 0;
  int FOverwriteAnswer = caNo;
  int FReadOnlyAnswer = caNo;
  TCopyMoveItem* FCurrentItem = nullptr;
  int FPercent = 0;
  mutable std::mutex FStateLock;  // guards what the getters read while the run goes on
  TCopyMoveProgressEvent FOnProgress;
  TCopyMoveCollisionsEvent FOnCollisions;
  TCopyMoveOverwriteEvent FOnOverwrite;
  TCopyMoveReadOnlyEvent FOnReadOnly;
  TCopyMoveProblemEvent FOnProblem;
};

}  // namespace marlo::projects
