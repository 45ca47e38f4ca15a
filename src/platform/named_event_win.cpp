// The Windows side of named_event.h: the system's event objects. The table of this process keeps
// one object per name, so that creating a name twice gives the same object, as on POSIX.
#include "platform/named_event.h"

#include <windows.h>

#include <QHash>
#include <string>

namespace marlo::platform {

namespace {

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

QHash<QString, std::weak_ptr<TNamedEvent>>& Table() {
  static QHash<QString, std::weak_ptr<TNamedEvent>> table;
  return table;
}

// The system's name: in the session's namespace, where a backslash may not appear.
std::wstring SystemName(const QString& name) {
  return (QStringLiteral("Local\\") + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')))
      .toStdWString();
}

}  // namespace

TNamedEvent::TNamedEvent(QString name, bool manualReset, bool initialState)
    : FName(std::move(name)), FManualReset(manualReset), FSignalled(initialState) {}

TNamedEvent::~TNamedEvent() {
  if (FHandle != nullptr) ::CloseHandle(FHandle);
  if (FName.isEmpty()) return;
  std::lock_guard lock(TableLock());
  auto it = Table().find(FName);
  if (it != Table().end() && it->expired()) Table().erase(it);
}

std::shared_ptr<TNamedEvent> TNamedEvent::Create(const QString& name, bool manualReset,
                                                 bool initialState) {
  std::shared_ptr<TNamedEvent> made(new TNamedEvent(name, manualReset, initialState));
  if (name.isEmpty()) {
    made->FHandle = ::CreateEventW(nullptr, manualReset, initialState, nullptr);
    return made;
  }
  std::lock_guard lock(TableLock());
  if (auto existing = Table().value(name).lock()) return existing;
  // Opens the event when another process made it; its kind and state are then that event's.
  made->FHandle = ::CreateEventW(nullptr, manualReset, initialState, SystemName(name).c_str());
  // A name the system refuses (too long) still names one event within this process.
  if (made->FHandle == nullptr)
    made->FHandle = ::CreateEventW(nullptr, manualReset, initialState, nullptr);
  Table().insert(name, made);
  return made;
}

std::shared_ptr<TNamedEvent> TNamedEvent::Open(const QString& name) {
  if (name.isEmpty()) return nullptr;
  std::lock_guard lock(TableLock());
  if (auto existing = Table().value(name).lock()) return existing;
  const HANDLE handle =
      ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, SystemName(name).c_str());
  if (handle == nullptr) return nullptr;
  // Another process's event; its kind cannot be asked, and the program's events reset by hand.
  std::shared_ptr<TNamedEvent> opened(new TNamedEvent(name, true, false));
  opened->FHandle = handle;
  Table().insert(name, opened);
  return opened;
}

void TNamedEvent::Set() {
  ::SetEvent(FHandle);
}

void TNamedEvent::Reset() {
  ::ResetEvent(FHandle);
}

bool TNamedEvent::IsSet() const {
  if (::WaitForSingleObject(FHandle, 0) != WAIT_OBJECT_0) return false;
  // Looking let an auto-reset event through and reset it: give the signal back.
  if (!FManualReset) ::SetEvent(FHandle);
  return true;
}

bool TNamedEvent::Wait(int timeoutMs) {
  return ::WaitForSingleObject(FHandle, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs)) ==
         WAIT_OBJECT_0;
}

}  // namespace marlo::platform
