/*
 * Tests TThreadMaster, which keeps a list of registered workers, adds their reported progress into
 * one percentage, terminates them and can run a progress watcher. Also covers the worker base's
 * named-event helpers and the global worker lock. Workers report begin, step and end through a
 * sink that comes from the master. Once a worker reports an end kind, its totals leave the sum.
 * TManualWorker drives progress by hand on the test thread, while TCountingWorker runs a real
 * thread. PumpUntil spins the Qt event loop so that calls queued to the UI thread are delivered.
 */
#include "core/thread_master.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "core/worker_control.h"

namespace marlo::core {
namespace {

// A worker whose progress calls the test makes by hand; Execute is never run.
class TManualWorker : public TNorkaThreadBase {
 public:
  int32_t ThreadKind() const override { return tkListupItemsThreadEx; }

 protected:
  void Execute() override {}
};

// A worker that follows the usual life cycle over a number of items; item 3 fails.
class TCountingWorker : public TNorkaThreadBase {
 public:
  explicit TCountingWorker(int items, std::atomic<bool>* gate = nullptr)
      : FItems(items), FGate(gate) {}
  int32_t ThreadKind() const override { return tkFileUpdaterEx; }
  QString ThreadClassName() const override { return QStringLiteral("TCountingWorker"); }
  // Written by the worker thread before EndProgress, and read by the test in the OnTerminate
  // callback.
  int32_t EndKind = -1;

 protected:
  void Execute() override {
    NameThread();
    BeginProgress(FItems);
    for (int i = 0; i < FItems; ++i) {
      // Before each item, spins on the gate when one is given. A closed gate keeps the worker busy
      // until it is terminated.
      if (IsTerminated()) break;
      while (FGate != nullptr && !*FGate && !IsTerminated()) std::this_thread::yield();
      // Item 3 fails, so six items give 5 successes and 1 failure.
      if (i == 3)
        IncFailed();
      else
        IncSucceeded();
      StepProgress(1);
    }
    EndKind = IsTerminated() ? pkCancelled : pkCompleted;
    EndProgress(EndKind);
  }

 private:
  int FItems;
  std::atomic<bool>* FGate;
};

// Returns the master's percentage, and, when asked, whether any work is outstanding.
int Percent(TThreadMaster& master, bool* active = nullptr) {
  bool a = false;
  int32_t p = -1;
  master.GetProgress(a, p);
  if (active != nullptr) *active = a;
  return p;
}

template <typename F>
bool PumpUntil(F done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(ThreadMaster, SumsTheProgressOfItsWorkers) {
  TThreadMaster master;
  TManualWorker a, b;
  master.RegisterThread(&a);
  master.RegisterThread(&b);
  a.BeginProgress(10);
  b.BeginProgress(30);
  for (int i = 0; i < 5; ++i) a.StepProgress(1);
  for (int i = 0; i < 15; ++i) b.StepProgress(1);
  bool active = false;
  // 5 of 10 plus 15 of 30 gives 20 of 40, which is 50 percent.
  EXPECT_EQ(Percent(master, &active), 50);
  EXPECT_TRUE(active);
  b.StepProgress(3);
  EXPECT_EQ(Percent(master), 57);  // integer division: 23 * 100 / 40
}

TEST(ThreadMaster, EveryEndKindRemovesTheWorkersTotalsAndUnknownKindsDoNothing) {
  for (const int32_t kind : {pkCompleted, pkCancelled, pkFailed}) {
    TThreadMaster master;
    TManualWorker a, b;
    master.RegisterThread(&a);
    master.RegisterThread(&b);
    a.BeginProgress(10);
    b.BeginProgress(10);
    a.StepProgress(4);
    b.StepProgress(1);
    a.EndProgress(kind);
    EXPECT_EQ(Percent(master), 10) << kind;  // only b's 1 of 10 is left
    // A report with kind 7, which is not one of the progress kinds used here, leaves the sum
    // unchanged.
    master.ReportProgress(&b, 7, 0, 5, 10);
    EXPECT_EQ(Percent(master), 10) << kind;
    b.EndProgress(kind);
    bool active = true;
    EXPECT_EQ(Percent(master, &active), 0) << kind;
    EXPECT_FALSE(active);
  }
}

TEST(ThreadMaster, AStepAfterTerminateIsNotCounted) {
  TThreadMaster master;
  TManualWorker a;
  master.RegisterThread(&a);
  a.BeginProgress(10);
  a.StepProgress(2);
  master.TerminateAll();
  a.StepProgress(5);
  // Only the 2 steps made before TerminateAll count: 2 of 10 is 20 percent.
  EXPECT_EQ(Percent(master), 20);
  EXPECT_EQ(a.ProgressDone(), 2);
}

TEST(ThreadMaster, RegistrationRules) {
  TThreadMaster master;
  TManualWorker a, b, unregistered;
  // A null worker and a second registration of a are both ignored, so the count stays at 2.
  master.RegisterThread(nullptr);
  master.RegisterThread(&a);
  master.RegisterThread(&a);
  master.RegisterThread(&b);
  EXPECT_EQ(master.ThreadCount(), 2);
  TCountingWorker named(1);
  master.RegisterThread(&named);
  // Workers that do not override ThreadClassName report the base class name.
  EXPECT_EQ(master.ThreadNames(),
            (QStringList{"TNorkaThreadBase", "TNorkaThreadBase", "TCountingWorker"}));
  master.UnregisterThread(&a);
  EXPECT_EQ(master.ThreadNames(), (QStringList{"TNorkaThreadBase", "TCountingWorker"}));
  master.UnregisterThread(&named);
  master.RegisterThread(&a);
  master.UnregisterThread(&b);
  master.RegisterThread(&b);
  // Unregistering a worker that is not registered, or null, changes nothing.
  master.UnregisterThread(&unregistered);
  master.UnregisterThread(nullptr);
  EXPECT_EQ(master.ThreadCount(), 2);
  // Without a sink nothing is reported.
  unregistered.BeginProgress(100);
  EXPECT_EQ(unregistered.ProgressTotal(), 0);
  a.BeginProgress(4);
  master.UnregisterThread(&a);
  EXPECT_EQ(master.ThreadCount(), 1);
  a.StepProgress(4);  // no longer reaches the master
  EXPECT_EQ(Percent(master), 0);
  master.TerminateAll();
  EXPECT_TRUE(b.IsTerminated());
  EXPECT_FALSE(a.IsTerminated());
  {
    TManualWorker shortLived;
    master.RegisterThread(&shortLived);
    EXPECT_EQ(master.ThreadCount(), 2);
  }
  // A worker freed while registered leaves the master.
  EXPECT_EQ(master.ThreadCount(), 1);
}

TEST(ThreadMaster, ASinkOutlivingItsMasterDoesNothing) {
  TManualWorker worker;
  TProgressSink sink;
  {
    TThreadMaster master;
    sink = master.GetProgressSink();
    master.RegisterThread(&worker);
  }
  // Calling a copy of the sink after its master is gone has no effect.
  sink(&worker, pkBegin, 0, 0, 10);
  worker.BeginProgress(10);  // the master cleared the sink
  EXPECT_EQ(worker.ProgressTotal(), 0);
}

TEST(ThreadMaster, WorkersRunTheirLifeCycleAndUnregisterOnTheUiThread) {
  TThreadMaster master;
  std::vector<int> ends;
  std::vector<int> counts;
  for (int run = 0; run < 2; ++run) {
    std::atomic<bool> gate{run == 0};
    // Run 0 opens the gate at once and completes. Run 1 keeps it shut until TerminateAll, so that
    // worker ends cancelled.
    auto* worker = new TCountingWorker(6, &gate);
    worker->SetFreeOnTerminate(true);
    // Runs on the UI thread after Execute returns. It unregisters the worker before
    // FreeOnTerminate frees it, then records the end kind and successes*10 + failures.
    worker->SetOnTerminate([&](platform::TThread* t) {
      auto* w = static_cast<TCountingWorker*>(t);
      EXPECT_TRUE(platform::TThread::IsMainThread());
      master.UnregisterThread(w);
      ends.push_back(w->EndKind);
      counts.push_back(w->SucceededCount() * 10 + w->FailedCount());
    });
    master.RegisterThread(worker);
    worker->Start();
    if (run == 1) master.TerminateAll();
    ASSERT_TRUE(PumpUntil([&] { return master.ThreadCount() == 0; }));
  }
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0], pkCompleted);
  // 5 successes and 1 failure give 51.
  EXPECT_EQ(counts[0], 51);
  EXPECT_EQ(ends[1], pkCancelled);
  EXPECT_EQ(Percent(master), 0);
}

TEST(ThreadMaster, NamedEventHelpers) {
  TManualWorker worker;
  // An empty name means there is nothing to wait for.
  EXPECT_TRUE(worker.WaitNamedEvent(QString()));
  worker.CreateNamedEvent(QStringLiteral("marlo-test-worker-ev"));
  auto event = platform::TNamedEvent::Open(QStringLiteral("marlo-test-worker-ev"));
  ASSERT_TRUE(event);
  EXPECT_FALSE(event->IsSet());
  worker.SignalNamedEvent(QStringLiteral("marlo-test-worker-ev"));
  EXPECT_TRUE(event->IsSet());
  EXPECT_TRUE(worker.WaitNamedEvent(QStringLiteral("marlo-test-worker-ev")));
  event->Reset();
  worker.Terminate();
  // Once terminated, the worker's wait returns false because the event was reset.
  EXPECT_FALSE(worker.WaitNamedEvent(QStringLiteral("marlo-test-worker-ev")));
}

TEST(ProgressWatcher, NoCallbackMeansNoWatcherAndNoEvent) {
  TThreadMaster master;
  // With no callback there is no watcher and no named activity event.
  master.StartWatcher(QStringLiteral("TestNone"), nullptr);
  EXPECT_FALSE(master.HasWatcher());
  EXPECT_FALSE(master.ActivityEvent());
  EXPECT_EQ(platform::TNamedEvent::Open(QStringLiteral("ProgressWatcherActiveEventTestNone")),
            nullptr);
  // Restarting without a callback stops a running watcher.
  master.StartWatcher(QStringLiteral("TestNone"), [](bool, int32_t) {});
  EXPECT_TRUE(master.HasWatcher());
  EXPECT_EQ(master.WatcherCount(), 1);
  master.StartWatcher(QStringLiteral("TestNone"), nullptr);
  EXPECT_FALSE(master.HasWatcher());
  EXPECT_EQ(master.WatcherCount(), 0);
  EXPECT_FALSE(master.ActivityEvent());
  // Pumped until every watcher object is gone.
  EXPECT_TRUE(PumpUntil([] { return TProgressWatcher::LiveCount() == 0; }));
}

TEST(ProgressWatcher, ReportsOnTheUiThreadWhileWorkIsOutstanding) {
  TThreadMaster master;
  std::vector<std::pair<bool, int>> seen;
  master.StartWatcher(QStringLiteral("TestShow"), [&](bool active, int32_t percent) {
    EXPECT_TRUE(platform::TThread::IsMainThread());
    seen.emplace_back(active, percent);
  });
  auto event = platform::TNamedEvent::Open(QStringLiteral("ProgressWatcherActiveEventTestShow"));
  ASSERT_TRUE(event);
  EXPECT_FALSE(event->IsSet());
  TManualWorker worker;
  master.RegisterThread(&worker);
  worker.BeginProgress(4);
  // Beginning work sets the activity event at once, without the event loop.
  EXPECT_TRUE(event->IsSet());
  worker.StepProgress(1);
  // 1 of 4 steps is 25 percent. The first report seen is active at 0.
  ASSERT_TRUE(PumpUntil([&] { return !seen.empty() && seen.back() == std::make_pair(true, 25); }));
  EXPECT_EQ(seen.front(), std::make_pair(true, 0));
  worker.EndProgress(pkCompleted);
  // Ending the last outstanding work clears the event.
  EXPECT_FALSE(event->IsSet());
  ASSERT_TRUE(PumpUntil([&] { return seen.back() == std::make_pair(false, 0); }));
  // Unchanged pairs are not repeated.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
  master.Shutdown();
  EXPECT_FALSE(master.HasWatcher());
  EXPECT_TRUE(PumpUntil([] { return TProgressWatcher::LiveCount() == 0; }));
}

TEST(WorkerControl, CounterAndEvent) {
  const auto event = WorkerControlEvent();
  ASSERT_TRUE(event);
  // In this build, the event's name ends in -TEST.
  EXPECT_EQ(event->Name(), QStringLiteral("Marlo-Worker-Control-Event-TEST"));
  EXPECT_EQ(platform::TNamedEvent::Open(QStringLiteral("Marlo-Worker-Control-Event-TEST")), event);
  EXPECT_TRUE(event->IsSet());
  LockWorkers();
  // Locks nest, so the event stays clear until every lock is released.
  LockWorkers();
  EXPECT_FALSE(event->IsSet());
  UnlockWorkers();
  EXPECT_FALSE(event->IsSet());
  UnlockWorkers();
  EXPECT_TRUE(event->IsSet());
  // An extra unlock keeps the count at 0 and the event set.
  UnlockWorkers();
  EXPECT_TRUE(event->IsSet());
  EXPECT_EQ(WorkerLockCount(), 0);
  {
    // The worker lock is held for the scope of the guard.
    TWorkerLock guard;
    EXPECT_EQ(WorkerLockCount(), 1);
    EXPECT_FALSE(event->IsSet());
  }
  EXPECT_TRUE(event->IsSet());
}

}  // namespace
}  // namespace marlo::core
