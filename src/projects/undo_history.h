#pragma once

// The session's history of sorting steps, for undo and redo. A step is one user action (a drop
// of 40 photos is one step) held as a command object that knows how to put its photos back and
// forward again. The windows only trigger and name the steps; the engine's own change events
// bring every view up to date after a step is applied.
//
// UI thread only, like the sorting operations that record the steps.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace marlo::projects {

// One undoable action.
class TUndoStep {
 public:
  virtual ~TUndoStep() = default;
  // What the step did, as the edit menu names it ("登録 12 枚").
  virtual QString Name() const = 0;
  // Puts the photos back to the state before the step (Undo) or after it (Redo). A photo that
  // is gone or was changed on disk since is left alone and its file name appended to skipped.
  virtual void Undo(QStringList& skipped) = 0;
  virtual void Redo(QStringList& skipped) = 0;
  // Takes the next step into this one when both belong to one user action; true when it did.
  // grouped is true while the caller holds a group open (TUndoGroup).
  virtual bool MergeWith(TUndoStep& next, bool grouped) {
    (void)next;
    (void)grouped;
    return false;
  }
};

// What applying a step did.
struct TUndoOutcome {
  bool Done = false;    // a step was applied
  QString Name;         // its name
  QStringList Skipped;  // the photos left alone, by file name
};

class TUndoHistory {
 public:
  static constexpr int kDefaultLimit = 500;

  TUndoHistory() = default;
  TUndoHistory(const TUndoHistory&) = delete;
  TUndoHistory& operator=(const TUndoHistory&) = delete;

  // Adds a step done just now; the redo list goes. Ignored while a step is being applied (its
  // own changes are not new steps). The oldest steps go beyond the limit.
  void Push(std::unique_ptr<TUndoStep> step);
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  int UndoCount() const { return static_cast<int>(FUndo.size()); }
  int RedoCount() const { return static_cast<int>(FRedo.size()); }
  // The names of the steps Undo and Redo would apply; empty when there is none.
  QString UndoName() const;
  QString RedoName() const;
  TUndoOutcome Undo();
  TUndoOutcome Redo();
  // Forgets every step. owner names whose steps the history holds from now on (the project).
  void Clear(const void* owner = nullptr);
  const void* Owner() const { return FOwner; }
  void SetLimit(int limit);
  int Limit() const { return FLimit; }
  // True while a step is undone or redone.
  bool Applying() const { return FApplying; }

  // Steps pushed between BeginGroup and the matching EndGroup become one step.
  void BeginGroup();
  void EndGroup();
  // Recorders nest: only the outermost one records (it sees every change the inner ones make).
  bool EnterRecording() { return FRecording++ == 0; }
  void LeaveRecording() { --FRecording; }

  // Called after every change of the lists. Returns a handle for RemoveChangedEvent.
  int AddChangedEvent(std::function<void()> callback);
  void RemoveChangedEvent(int handle);

 private:
  void Notify();
  void Trim();
  TUndoOutcome Apply(bool undo);

  std::deque<std::unique_ptr<TUndoStep>> FUndo;
  std::deque<std::unique_ptr<TUndoStep>> FRedo;
  std::vector<std::unique_ptr<TUndoStep>> FGroup;
  int FGroupDepth = 0;
  int FRecording = 0;
  int FLimit = kDefaultLimit;
  bool FApplying = false;
  const void* FOwner = nullptr;
  std::vector<std::pair<int, std::function<void()>>> FSubscribers;
  int FNextHandle = 1;
};

// The program's one history (UI thread).
TUndoHistory& SortingHistory();

// Holds a group of the program's history open for the length of a scope.
class TUndoGroup {
 public:
  explicit TUndoGroup(TUndoHistory& history = SortingHistory()) : FHistory(history) {
    FHistory.BeginGroup();
  }
  ~TUndoGroup() { FHistory.EndGroup(); }
  TUndoGroup(const TUndoGroup&) = delete;
  TUndoGroup& operator=(const TUndoGroup&) = delete;

 private:
  TUndoHistory& FHistory;
};

}  // namespace marlo::projects
