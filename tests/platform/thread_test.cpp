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
  void Execute() override { ++FRuns; }

 private:
  std::atomic<int>& FRuns;
};

// An owner may free its finished thread whether or not it waited for it first; either way the
// thread is joined exactly once. (A derived class whose Execute may still run waits in its own
// destructor, before its part of the object is gone.)
TEST(ThreadTest, OwnerFreesStartedThreadWithOrWithoutWaiting) {
  for (const bool waitFirst : {false, true}) {
    std::atomic<int> runs{0};
    auto thread = std::make_unique<TCountingThread>(runs);
    thread->Start();
    if (waitFirst) {
      thread->WaitFor();
    } else {
      while (!thread->Finished()) std::this_thread::yield();
    }
    thread.reset();
    EXPECT_EQ(runs.load(), 1) << "waited first: " << waitFirst;
  }
}

}  // namespace
}  // namespace marlo::platform
