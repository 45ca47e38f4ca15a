// The Windows side of child_process.h.
#include "platform/child_process.h"

#include <windows.h>

#include <QFile>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/windows_command_line.h"

namespace marlo::platform {

namespace {

// The exit code Kill() gives the child; Reap reports it as signal 9 only when Kill() was called,
// so a child that exits with the same number itself keeps its exit code.
constexpr UINT kKilledExitCode = 0xC0000000u | 9u;
constexpr int kSigKill = 9;

HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

// A handle that closes itself unless kept.
struct THandle {
  HANDLE Value = nullptr;
  ~THandle() { Close(); }
  void Close() {
    if (Value != nullptr && Value != INVALID_HANDLE_VALUE) ::CloseHandle(Value);
    Value = nullptr;
  }
  HANDLE Release() { return std::exchange(Value, nullptr); }
};

// The signal that stands for an exit code that is an NTSTATUS error value; 0 for exit codes a
// program gives itself.
int SignalOfExitCode(DWORD code) {
  if ((code & 0xC0000000u) != 0xC0000000u) return 0;
  switch (code) {
    case 0xC0000005u:  // access violation
    case 0xC00000FDu:  // stack overflow
      return 11;
    case 0xC000001Du:  // illegal instruction
    case 0xC0000096u:  // privileged instruction
      return 4;
    case 0xC0000094u:  // integer division by zero
    case 0xC0000095u:  // integer overflow
    case 0xC000008Eu:  // float division by zero
      return 8;
    case 0xC000013Au:  // ended by Ctrl+C
      return 2;
    default:
      return 6;
  }
}

}  // namespace

TChildProcess::~TChildProcess() {
  Close(TPipe::cpOutput);
  Close(TPipe::cpError);
  if (FProcess != -1) ::CloseHandle(AsHandle(intptr_t(FProcess)));
}

void TChildProcess::Close(TPipe pipe) {
  intptr_t& handle = FPipes[static_cast<int>(pipe)];
  if (handle != -1) ::CloseHandle(AsHandle(handle));
  handle = -1;
}

bool TChildProcess::IsOpen(TPipe pipe) const {
  return FPipes[static_cast<int>(pipe)] != -1;
}

bool TChildProcess::Start(const QByteArray& program, const std::vector<QByteArray>& arguments) {
  QStringList argumentTexts;
  for (size_t i = 0; i < arguments.size(); ++i)
    argumentTexts.push_back(i == 0 ? QFile::decodeName(arguments[i])
                                   : QString::fromUtf8(arguments[i]));
  // The system limits a command line to 32767 characters with its terminating zero.
  std::wstring commandLine = WindowsCommandLine(argumentTexts).toStdWString();
  if (commandLine.size() >= 32767) return false;
  const std::wstring programPath =
      QFile::decodeName(program).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();

  // The child's ends are inheritable, ours are not.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  THandle outRead, outWrite, errRead, errWrite, input;
  if (!::CreatePipe(&outRead.Value, &outWrite.Value, &inherit, 0)) return false;
  if (!::CreatePipe(&errRead.Value, &errWrite.Value, &inherit, 0)) return false;
  ::SetHandleInformation(outRead.Value, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead.Value, HANDLE_FLAG_INHERIT, 0);
  // No input: the child reads the end of it at once.
  input.Value = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (input.Value == INVALID_HANDLE_VALUE) return false;

  // Only these three handles go to the child: another thread starting a child at the same
  // moment must not hand it our pipe's write end, or our pipe would never reach its end.
  HANDLE inherited[3] = {input.Value, outWrite.Value, errWrite.Value};
  SIZE_T attributeSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
  std::unique_ptr<char[]> attributeBuffer(new char[attributeSize]);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.get());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize)) return false;
  const bool listed =
      ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  sizeof(inherited), nullptr, nullptr) != FALSE;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.Value;
  startup.StartupInfo.hStdOutput = outWrite.Value;
  startup.StartupInfo.hStdError = errWrite.Value;
  startup.lpAttributeList = listed ? attributes : nullptr;
  PROCESS_INFORMATION info{};
  const BOOL started = ::CreateProcessW(
      programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
      nullptr, nullptr, &startup.StartupInfo, &info);
  ::DeleteProcThreadAttributeList(attributes);
  // Our copies of the child's ends go now, so that the pipes end when the child's copies do.
  outWrite.Close();
  errWrite.Close();
  input.Close();
  if (!started) return false;
  ::CloseHandle(info.hThread);
  FProcess = int64_t(reinterpret_cast<intptr_t>(info.hProcess));
  FKilled = false;
  FPipes[0] = reinterpret_cast<intptr_t>(outRead.Release());
  FPipes[1] = reinterpret_cast<intptr_t>(errRead.Release());
  return true;
}

void TChildProcess::WaitForOutput(int ms) {
  // Anonymous pipes cannot be waited on: look at them in short steps until something is there,
  // a pipe has ended, or the time is up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    bool anyOpen = false;
    for (const intptr_t handle : FPipes) {
      if (handle == -1) continue;
      anyOpen = true;
      DWORD available = 0;
      if (!::PeekNamedPipe(AsHandle(handle), nullptr, 0, nullptr, &available, nullptr) ||
          available > 0)
        return;  // something to read, or the end (which Read reports)
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    const auto step = anyOpen ? std::chrono::milliseconds(2) : std::chrono::milliseconds(ms);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, until - now));
  }
}

int64_t TChildProcess::Read(TPipe pipe, char* buffer, int64_t size) {
  const intptr_t handle = FPipes[static_cast<int>(pipe)];
  if (handle == -1) return -1;
  if (size <= 0) return 0;
  DWORD available = 0;
  if (!::PeekNamedPipe(AsHandle(handle), nullptr, 0, nullptr, &available, nullptr)) {
    Close(pipe);  // broken: every write end is closed
    return -1;
  }
  if (available == 0) return 0;
  // Read only what is there, so that ReadFile cannot block.
  const DWORD want = DWORD(std::min<int64_t>({size, int64_t(available), int64_t(1) << 30}));
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle), buffer, want, &got, nullptr) || got == 0) {
    Close(pipe);
    return -1;
  }
  return got;
}

bool TChildProcess::Reap(bool wait, int& exitCode, int& exitSignal) {
  if (FProcess == -1) return false;
  const HANDLE process = AsHandle(intptr_t(FProcess));
  if (::WaitForSingleObject(process, wait ? INFINITE : 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return false;
  ::CloseHandle(process);
  FProcess = -1;
  if (FKilled && code == kKilledExitCode)
    exitSignal = kSigKill;
  else if (const int sig = SignalOfExitCode(code); sig != 0)
    exitSignal = sig;
  else
    exitCode = int(code);
  return true;
}

void TChildProcess::Kill() {
  if (FProcess == -1) return;
  if (::TerminateProcess(AsHandle(intptr_t(FProcess)), kKilledExitCode)) FKilled = true;
}

}  // namespace marlo::platform
