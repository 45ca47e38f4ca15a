#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

namespace marlo::platform {
namespace {

TEST(SingleInstanceTest, SecondStartFindsTheFirstAndAsksItToActivate) {
  const QString name = QStringLiteral("{test-%1}").arg(QCoreApplication::applicationPid());
  TSingleInstance first(name);
  ASSERT_EQ(first.Acquire(), TSingleInstance::TState::siFirst);
  std::atomic<int> activations{0};
  first.SetOnActivate([&] { ++activations; });

  TSingleInstance second(name);
  EXPECT_EQ(second.Acquire(), TSingleInstance::TState::siAlreadyRunning);

  // The second start talks to the first from another thread while the first keeps its event
  // queue running, as two processes would.
  std::atomic<bool> done{false}, answered{false};
  std::thread client([&] {
    answered = second.ActivateRunningInstance(5000);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  client.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(activations, 1);

  // After the first lets go, the next start is the first again.
  first.Release();
  TSingleInstance third(name);
  EXPECT_EQ(third.Acquire(), TSingleInstance::TState::siFirst);
}

}  // namespace
}  // namespace marlo::platform
