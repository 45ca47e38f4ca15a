// Named events are the system's: an event that another process made under the name is the one
// that Open and Create find, and setting it on either side is seen on the other.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/named_event.h"

namespace marlo::platform {
namespace {

TEST(NamedEventWin, SharesTheSystemsEventOfTheName) {
  const QString name =
      QStringLiteral("marlo-test-shared-%1").arg(QCoreApplication::applicationPid());
  // Stands for another process: a handle of our own to the system's event of that name.
  const std::wstring systemName = (QStringLiteral("Local\\") + name).toStdWString();
  EXPECT_EQ(TNamedEvent::Open(name), nullptr);
  const HANDLE other = ::CreateEventW(nullptr, TRUE, FALSE, systemName.c_str());
  ASSERT_NE(other, nullptr);

  auto opened = TNamedEvent::Open(name);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(TNamedEvent::Create(name, true, true), opened);  // the same object, state kept
  EXPECT_FALSE(opened->IsSet());
  ::SetEvent(other);
  EXPECT_TRUE(opened->Wait(5000));
  opened->Reset();
  EXPECT_EQ(::WaitForSingleObject(other, 0), DWORD(WAIT_TIMEOUT));
  opened->Set();
  EXPECT_EQ(::WaitForSingleObject(other, 0), DWORD(WAIT_OBJECT_0));
  opened.reset();
  ::CloseHandle(other);
  EXPECT_EQ(TNamedEvent::Open(name), nullptr);  // nobody holds it any more
}

// Looking at an auto-reset event must not take its signal away from a waiter.
TEST(NamedEventWin, LookingAtAnAutoResetEventKeepsItsSignal) {
  auto ev = TNamedEvent::Create(QString(), false, true);
  EXPECT_TRUE(ev->IsSet());
  EXPECT_TRUE(ev->IsSet());
  EXPECT_TRUE(ev->Wait(0));
  EXPECT_FALSE(ev->IsSet());
  EXPECT_FALSE(ev->Wait(0));
}

}  // namespace
}  // namespace marlo::platform
