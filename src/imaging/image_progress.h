#pragma once

#include <functional>

namespace marlo::imaging {

enum class TProgressStage { psStarting = 0, psRunning = 1, psEnding = 2 };

// Progress of a long image operation: psStarting with 0, psRunning whenever the whole percentage
// of rows done changes, psEnding with 100. Called on the thread that runs the operation.
using TProgressEvent = std::function<void(TProgressStage stage, int percentDone)>;

}  // namespace marlo::imaging
