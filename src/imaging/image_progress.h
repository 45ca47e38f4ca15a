#pragma once

#include <cstdint>
#include <functional>

namespace marlo::imaging {

enum class TProgressStage { psStarting = 0, psRunning = 1, psEnding = 2 };

// Progress of a long image operation: psStarting with 0, psRunning whenever the whole percentage
// of rows done changes, psEnding with 100. Called on the thread that runs the operation.
using TProgressEvent = std::function<void(TProgressStage stage, int percentDone)>;

// Row counter of one image operation that reports through an optional progress event. An
// operation made of several passes counts the rows of all of them, so the caller sees one
// start, one rising percentage and one end. Costs one comparison per row without an event.
// Lives on the stack of the operation; same thread.
class TProgressMeter {
 public:
  TProgressMeter(const TProgressEvent& event, int64_t totalRows)
      : FEvent(event ? &event : nullptr), FTotal(totalRows > 0 ? totalRows : 1) {
    if (FEvent) (*FEvent)(TProgressStage::psStarting, 0);
  }

  // Whether an event listens (an operation may then work in a different order).
  bool Reports() const { return FEvent != nullptr; }

  // One more row done.
  void Advance() {
    if (!FEvent) return;
    ++FDone;
    const int percent = static_cast<int>(FDone >= FTotal ? 100 : FDone * 100 / FTotal);
    if (percent != FPercent) {
      FPercent = percent;
      (*FEvent)(TProgressStage::psRunning, percent);
    }
  }

  // The end report; called once on success (not from a destructor, so that an exception of the
  // event itself does not meet one in flight).
  void Finish() {
    if (FEvent) (*FEvent)(TProgressStage::psEnding, 100);
  }

 private:
  const TProgressEvent* FEvent;
  int64_t FTotal;
  int64_t FDone = 0;
  int FPercent = 0;
};

}  // namespace marlo::imaging
