/*
 * Keeps undo and redo stacks of command steps. Push records a new step, merging it into the last
 * one when that step accepts it, and Apply runs the top step of one stack and moves it to the
 * other. Groups gather the steps of one action until the outermost EndGroup pushes them as one.
 * Each change of the stacks is announced to the subscribers, and one process-wide instance serves
 * the program.
 */
#include "projects/undo_history.h"

#include <algorithm>

namespace marlo::projects {

namespace {

// Steps of different kinds made by one action: undone last first, redone in order, named by
// the first.
class TStepList : public TUndoStep {
 public:
  explicit TStepList(std::vector<std::unique_ptr<TUndoStep>> steps) : FSteps(std::move(steps)) {}
  QString Name() const override { return FSteps.front()->Name(); }
  void Undo(QStringList& skipped) override {
    for (auto it = FSteps.rbegin(); it != FSteps.rend(); ++it) (*it)->Undo(skipped);
  }
  void Redo(QStringList& skipped) override {
    for (auto& step : FSteps) step->Redo(skipped);
  }

 private:
  std::vector<std::unique_ptr<TUndoStep>> FSteps;
};

}  // namespace

void TUndoHistory::Push(std::unique_ptr<TUndoStep> step) {
  if (step == nullptr || FApplying) return;
  if (FGroupDepth > 0) {
    // Inside a group, steps gather in FGroup (merged with grouped true), and the stacks and
    // subscribers are left alone until the outermost EndGroup.
    if (FGroup.empty() || !FGroup.back()->MergeWith(*step, true)) FGroup.push_back(std::move(step));
    return;
  }
  // A new step makes the redo steps meaningless, so they go even when the step merges into the
  // last undo step.
  FRedo.clear();
  if (FUndo.empty() || !FUndo.back()->MergeWith(*step, false)) FUndo.push_back(std::move(step));
  Trim();
  Notify();
}

QString TUndoHistory::UndoName() const {
  return FUndo.empty() ? QString() : FUndo.back()->Name();
}

QString TUndoHistory::RedoName() const {
  return FRedo.empty() ? QString() : FRedo.back()->Name();
}

TUndoOutcome TUndoHistory::Apply(bool undo) {
  auto& from = undo ? FUndo : FRedo;
  auto& to = undo ? FRedo : FUndo;
  TUndoOutcome outcome;
  // Refused while a step is being applied or a group is open; the outcome then has Done false and
  // an empty name.
  if (from.empty() || FApplying || FGroupDepth > 0) return outcome;
  std::unique_ptr<TUndoStep> step = std::move(from.back());
  from.pop_back();
  outcome.Name = step->Name();
  FApplying = true;
  // The guard clears FApplying on every exit. The flag is also cleared before each Notify, so
  // subscribers see Applying() false.
  struct TLeave {
    bool& Flag;
    ~TLeave() { Flag = false; }
  } leave{FApplying};
  // The step moves over even when applying it fails half-way: what it did is in the photos and
  // the other direction puts that right again.
  try {
    if (undo)
      step->Undo(outcome.Skipped);
    else
      step->Redo(outcome.Skipped);
  } catch (...) {
    // Subscribers are told of the move before the exception goes on to the caller.
    to.push_back(std::move(step));
    FApplying = false;
    Notify();
    throw;
  }
  to.push_back(std::move(step));
  outcome.Done = true;
  FApplying = false;
  Notify();
  return outcome;
}

TUndoOutcome TUndoHistory::Undo() {
  return Apply(true);
}

TUndoOutcome TUndoHistory::Redo() {
  return Apply(false);
}

void TUndoHistory::Clear(const void* owner) {
  FOwner = owner;
  const bool had = !FUndo.empty() || !FRedo.empty();
  FUndo.clear();
  FRedo.clear();
  FGroup.clear();
  if (had) Notify();
}

void TUndoHistory::SetLimit(int limit) {
  // A limit below 1 becomes 1, so SetLimit(0) keeps only the last step; lowering the limit drops
  // the oldest steps at once.
  FLimit = std::max(1, limit);
  Trim();
}

void TUndoHistory::Trim() {
  while (static_cast<int>(FUndo.size()) > FLimit) FUndo.pop_front();
}

void TUndoHistory::BeginGroup() {
  ++FGroupDepth;
}

void TUndoHistory::EndGroup() {
  // Only the outermost EndGroup flushes; an unmatched call or an empty group does nothing. Push
  // then runs with the depth at 0, so the group may still merge into the last undo step with
  // grouped false.
  if (FGroupDepth == 0 || --FGroupDepth > 0 || FGroup.empty()) return;
  std::vector<std::unique_ptr<TUndoStep>> steps = std::move(FGroup);
  FGroup.clear();
  if (steps.size() == 1)
    Push(std::move(steps.front()));
  else
    Push(std::make_unique<TStepList>(std::move(steps)));
}

int TUndoHistory::AddChangedEvent(std::function<void()> callback) {
  // Handles start at 1 and only grow, so a removed handle is never handed out again; removing an
  // unknown handle does nothing.
  const int handle = FNextHandle++;
  FSubscribers.emplace_back(handle, std::move(callback));
  return handle;
}

void TUndoHistory::RemoveChangedEvent(int handle) {
  std::erase_if(FSubscribers, [handle](const auto& entry) { return entry.first == handle; });
}

void TUndoHistory::Notify() {
  // A copy: a subscriber may unsubscribe while it is called.
  const auto subscribers = FSubscribers;
  // A subscriber removed by an earlier one during this round is still called, from the copy.
  for (const auto& [handle, callback] : subscribers)
    if (callback) callback();
}

TUndoHistory& SortingHistory() {
  // Made on first use and kept until the program ends.
  static TUndoHistory history;
  return history;
}

}  // namespace marlo::projects
