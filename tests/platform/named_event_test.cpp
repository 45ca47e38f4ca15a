#include "platform/named_event.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <thread>

#include "common/test_support.h"
#include "platform/special_folders.h"
#include "platform/system_info.h"
#include "platform/trash.h"

namespace marlo::platform {
namespace {

TEST(NamedEvent, SameNameSharesOneEventWhileHeld) {
  auto a = TNamedEvent::Create(QStringLiteral("marlo-test-ev"), true, false);
  auto b = TNamedEvent::Create(QStringLiteral("marlo-test-ev"), true, true);  // opens, no change
  EXPECT_EQ(a, b);
  EXPECT_FALSE(b->IsSet());
  EXPECT_EQ(TNamedEvent::Open(QStringLiteral("marlo-test-ev")), a);
  a->Set();
  EXPECT_TRUE(b->IsSet());
  EXPECT_TRUE(b->Wait(0));
  EXPECT_TRUE(a->IsSet());  // manual reset: waiting does not consume it
  a->Reset();
  EXPECT_FALSE(a->Wait(10));
  a.reset();
  b.reset();
  EXPECT_EQ(TNamedEvent::Open(QStringLiteral("marlo-test-ev")), nullptr);
  // Unnamed events are private.
  auto u1 = TNamedEvent::Create(QString());
  auto u2 = TNamedEvent::Create(QString());
  EXPECT_NE(u1, u2);
  EXPECT_EQ(TNamedEvent::Open(QString()), nullptr);
}

TEST(NamedEvent, WakesAWaiterOnAnotherThreadAndAutoResetLetsOneThrough) {
  auto ev = TNamedEvent::Create(QStringLiteral("marlo-test-auto"), false, false);
  bool woke = false;
  std::thread waiter([&] { woke = ev->Wait(5000); });
  ev->Set();
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(ev->IsSet());
}

TEST(PlatformServices, SpecialFoldersTrashAndDebugger) {
#ifndef _WIN32
  // Windows has its own folder for this (checked in special_folders_test_win.cpp).
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#endif
  EXPECT_FALSE(GetSpecialFolderPath(CSIDL_MYPICTURES).isEmpty());
  EXPECT_FALSE(GetSpecialFolderPath(CSIDL_DESKTOP).isEmpty());
  EXPECT_TRUE(GetSpecialFolderPath(-5).isEmpty());

  const QString file = test::MakeTempFolder() + QStringLiteral("/del.jpg");
  ASSERT_TRUE(test::WriteWholeFile(file, "x"));
  QString inTrash;
  // HOME lies in the test's temporary tree, on the same file system as the file.
  ASSERT_TRUE(MoveToTrash(file, &inTrash));
  EXPECT_FALSE(QFileInfo::exists(file));
  // Where the entry went; the shell's older call on Windows does not tell.
#ifdef _WIN32
  if (!inTrash.isEmpty()) EXPECT_TRUE(QFileInfo::exists(inTrash));
#else
  EXPECT_TRUE(QFileInfo::exists(inTrash));
#endif
  EXPECT_FALSE(MoveToTrash(file));

  EXPECT_FALSE(IsDebuggerPresent());
  EXPECT_LE(ComputerName().size(), 15);
}

}  // namespace
}  // namespace marlo::platform
