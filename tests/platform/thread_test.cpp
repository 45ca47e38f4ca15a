#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace marlo::platform {
namespace {

class TCountingThread : public TThread {
 public:
  explicit TCountingThread(std::atomic<int>& runs) : FRuns(runs) {}

 protected:
  void Execute() override {
    while (!Terminated()) std::this_thread::yield();
    ++FRuns;
  }

 private:
  std::atomic<int>& FRuns;
};

// An owner may free its thread whether or not it waited for it first; either way the thread is
// asked to stop, awaited and joined exactly once.
TEST(ThreadTest, OwnerFreesStartedThreadWithOrWithoutWaiting) {
  for (const bool waitFirst : {false, true}) {
    std::atomic<int> runs{0};
    auto thread = std::make_unique<TCountingThread>(runs);
    thread->Start();
    if (waitFirst) {
      thread->Terminate();
      thread->WaitFor();
    }
    thread.reset();
    EXPECT_EQ(runs.load(), 1) << "waited first: " << waitFirst;
  }
}

}  // namespace
}  // namespace marlo::platform
