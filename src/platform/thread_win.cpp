// The Windows side of thread.h.
#include "platform/thread.h"

#include <windows.h>

namespace marlo::platform {

void TThread::NameThreadForDebugging(const QString& name) {
  // SetThreadDescription exists from Windows 10 (1607) on; older systems simply keep threads
  // unnamed, so look it up instead of linking it.
  using TSetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr ? reinterpret_cast<TSetThreadDescription>(reinterpret_cast<void*>(
                                   ::GetProcAddress(kernel, "SetThreadDescription")))
                             : nullptr;
  }();
  if (setDescription == nullptr) return;
  const std::wstring text = name.toStdWString();
  setDescription(::GetCurrentThread(), text.c_str());
}

}  // namespace marlo::platform
