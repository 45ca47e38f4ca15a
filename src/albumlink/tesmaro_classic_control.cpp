/*
 * Drives an older edition of the album application from outside, through its top-level windows. A
 * window counts as the edition's when the executable of its owning process, reduced by
 * ComparableExecutable, equals the path fixed at construction. Show starts the executable when no
 * main window is found. It keeps dismissing start-up dialogs and posting the registered
 * construction-list message until the list window appears or the shared limit passes. Close
 * dismisses wizards and the list, then asks the main window to close and polls until it is gone.
 * Every wait goes through FWait.
 */
#include "albumlink/tesmaro_classic_control.h"

#include "albumlink/tesmaro_applications.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <unordered_map>
#include "platform/process_list.h"

namespace marlo::albumlink {

namespace {

// With kClosePolls this gives Close 200 × 100 ms = 20 s before it raises.
constexpr int kPollMs = 100;
constexpr int kClosePolls = 200;
// Shared by StartEdition and the list-waiting loop in Show, so both together take about 10 s.
constexpr int kStartLimitMs = 10000;
constexpr int kDialogWaitMs = 100;
constexpr int kWizardWaitMs = 500;

// The path without the extension of its file name, lower case, for comparing executables.
QString ComparableExecutable(const QString& path) {
  const QFileInfo info(path);
  // A path that does not exist cannot be canonicalised, so its absolute form is used; an existing
  // one has its links resolved, so two routes to the same executable compare equal.
  const QString canonical = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  const QFileInfo c(canonical);
  const QString name = c.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // dot > 0 keeps a name whose only dot is its first character whole; e.g. ".../Tesm.EXE" gives
  // ".../tesm".
  const QString stem = dot > 0 ? name.left(dot) : name;
  return (c.absolutePath() + QLatin1Char('/') + stem).toLower();
}

}  // namespace

TTesmaroClassicControl::TTesmaroClassicControl(const QString& executablePath,
                                               platform::TForeignWindows& windows,
                                               TWaitFunction wait)
    : FExecutablePath(executablePath),
      FComparePath(ComparableExecutable(executablePath)),
      FWindows(windows),
      FWait(wait ? std::move(wait) : TWaitFunction([](int ms) { QThread::msleep(ulong(ms)); })) {
  FKoujiSelectMessage = FWindows.RegisterWindowMessage(QStringLiteral("VantrelKoujiSelect"));
}

bool TTesmaroClassicControl::BelongsToEdition(int64_t processId) {
  const QString exe = platform::ProcessExecutablePath(processId);
  // A process whose executable path cannot be read never counts as the edition's.
  return !exe.isEmpty() && ComparableExecutable(exe) == FComparePath;
}

std::vector<platform::TForeignWindowId> TTesmaroClassicControl::EditionWindows() {
  std::vector<platform::TForeignWindowId> result;
  std::unordered_map<int64_t, bool> owners;  // one look at /proc per process
  for (platform::TForeignWindowId w : FWindows.TopLevelWindows()) {
    const int64_t pid = FWindows.ProcessId(w);
    // Windows without a known owner process are skipped.
    if (pid <= 0) continue;
    auto it = owners.find(pid);
    // The result is cached per pid, so a process with many windows is checked once per listing.
    if (it == owners.end()) it = owners.emplace(pid, BelongsToEdition(pid)).first;
    if (it->second) result.push_back(w);
  }
  return result;
}

platform::TForeignWindowId TTesmaroClassicControl::FindMainWindow() {
  for (platform::TForeignWindowId w : EditionWindows())
    if (FWindows.Title(w).contains(QStringLiteral("テスマロ"))) return w;
  // 0 is the "no window" value that callers test with !main.
  return 0;
}

QString TTesmaroClassicControl::ShownBookshelfName() {
  const platform::TForeignWindowId main = FindMainWindow();
  if (!main) return {};
  const QString title = FWindows.Title(main);
  const qsizetype dash = title.indexOf(QStringLiteral(" - "));
  // The + 3 skips the separator; e.g. "テスマロ - 本棚A" gives "本棚A". A title without " - " gives an
  // empty name.
  return dash < 0 ? QString() : title.mid(dash + 3);
}

platform::TForeignWindowId TTesmaroClassicControl::FindKoujiListWindow() {
  for (platform::TForeignWindowId w : EditionWindows())
    if (FWindows.Title(w).contains(QStringLiteral("工事一覧"))) return w;
  return 0;
}

void TTesmaroClassicControl::CloseDialogs(const QString& title) {
  for (platform::TForeignWindowId w : EditionWindows()) {
    if (FWindows.Title(w).trimmed().compare(title, Qt::CaseInsensitive) != 0) continue;
    // Only dialogs are closed; a main or list window carrying the same title is left alone.
    if (!FWindows.ClassName(w).startsWith(QLatin1Char('#'))) continue;
    FWindows.RequestClose(w);
    FWait(kDialogWaitMs);
  }
}

void TTesmaroClassicControl::CloseWizards() {
  for (platform::TForeignWindowId w : EditionWindows())
    if (FWindows.ClassName(w) == QLatin1String("VNTR_KWWIZ_FRAME")) FWindows.RequestClose(w);
  // Gives the wizards time to raise their question dialogs before those are answered.
  FWait(kWizardWaitMs);
  for (platform::TForeignWindowId w : EditionWindows()) {
    if (FWindows.Title(w).trimmed().compare(QStringLiteral("質問"), Qt::CaseInsensitive) != 0)
      continue;
    if (FWindows.ClassName(w).startsWith(QLatin1Char('#')))
      FWindows.PressButton(w, QStringLiteral("はい(&Y)"));
  }
  FWait(kWizardWaitMs);
}

bool TTesmaroClassicControl::EditionRuns() {
  for (const platform::TProcessEntry& process : platform::ListProcesses())
    if (!process.ExePath.isEmpty() && ComparableExecutable(process.ExePath) == FComparePath &&
        platform::ProcessRuns(process.ProcessId))
      return true;
  return false;
}

void TTesmaroClassicControl::Close() {
  CloseWizards();
  CloseDialogs(QStringLiteral("工事一覧"));
  const platform::TForeignWindowId main = FindMainWindow();
  if (!main) {
    // No window to close: either the edition does not run, or its windows cannot be seen from
    // here (no X server, a Wayland session). Running unseen it may hold its data open, so that
    // is a failure, once a process that is just ending has had its time.
    for (int poll = 0; poll < kClosePolls; ++poll) {
      // Returns quietly once no process of the edition remains, whether it never ran or ended
      // during the wait.
      if (!EditionRuns()) return;
      FWait(kPollMs);
    }
    // One last check after the final wait, so the full 20 s counts.
    if (!EditionRuns()) return;
    throw ETesmaroControlError(QStringLiteral("テスマロの終了に失敗しました。"));
  }
  // RequestClose only asks; whether the window goes is learnt by polling Exists.
  FWindows.RequestClose(main);
  for (int poll = 0; poll < kClosePolls; ++poll) {
    if (!FWindows.Exists(main)) return;
    FWait(kPollMs);
  }
  if (!FWindows.Exists(main)) return;
  throw ETesmaroControlError(QStringLiteral("テスマロの終了に失敗しました。"));
}

int TTesmaroClassicControl::StartEdition(int limitMs) {
  qint64 pid = 0;
  // A failed start or a missing process id gives -1, which Show turns into false.
  if (!QProcess::startDetached(FExecutablePath, {}, QString(), &pid) || pid <= 0) return -1;
  // The original platform waits until the new process is idle for input; here that is the
  // moment it owns a top-level window, or ends, or the limit passes.
  int waited = 0;
  for (; waited < limitMs; waited += kPollMs) {
    // An ended process stops the wait early; the time waited so far is still returned, not -1.
    if (!platform::ProcessRuns(pid)) break;
    bool hasWindow = false;
    for (platform::TForeignWindowId w : FWindows.TopLevelWindows())
      hasWindow |= FWindows.ProcessId(w) == pid;
    if (hasWindow) break;
    FWait(kPollMs);
  }
  // Always a multiple of 100; e.g. a window seen on the fourth check returns 300, and a timeout
  // returns 10000.
  return waited;
}

bool TTesmaroClassicControl::Show() {
  if (!FindMainWindow()) {
    // One limit for the start and the construction list together.
    const int started = StartEdition(kStartLimitMs);
    if (started < 0) return false;
    // Counting goes on from the time StartEdition used; e.g. after 3000 ms of start-up at most 70
    // polls remain.
    for (int waited = started; waited < kStartLimitMs && !FindKoujiListWindow();
         waited += kPollMs) {
      CloseDialogs(QStringLiteral("情報"));
      CloseDialogs(QStringLiteral("本棚バックアップ促進"));
      // The message is posted again on each poll until the construction list window appears.
      if (const platform::TForeignWindowId main = FindMainWindow())
        FWindows.PostMessage(main, FKoujiSelectMessage, 0, 0);
      FWait(kPollMs);
    }
  }
  // Looked up again, because after a start the main window may or may not have appeared.
  const platform::TForeignWindowId main = FindMainWindow();
  if (!main) return false;
  CloseDialogs(QStringLiteral("情報"));
  // Also posted when the edition was already running, so a true result always follows a request
  // for the list.
  FWindows.PostMessage(main, FKoujiSelectMessage, 0, 0);
  return true;
}

}  // namespace marlo::albumlink

namespace marlo::albumlink {

void InstallClassicWindowControl() {
  TClassicWindowHooks hooks;
  hooks.Show = [](const TTesmaroAppItem& item) {
    platform::TForeignWindows windows;
    // Each call makes its own desktop connection and control object; the result of Show is dropped
    // here.
    TTesmaroClassicControl(item.ExePath(), windows).Show();
  };
  hooks.Close = [](const TTesmaroAppItem& item) {
    platform::TForeignWindows windows;
    TTesmaroClassicControl(item.ExePath(), windows).Close();
  };
  TTesmaroApplications::SetClassicWindowHooks(std::move(hooks));
}

}  // namespace marlo::albumlink
