/*
 * Runs the album application's executable as a child process for each bridge command, under one
 * re-entrant library-wide lock that every command path takes, so commands from several threads run
 * one after another. TesmCommand is the single path through which every command runs. It first
 * asks any running instance to quit and waits for it to end. It then runs the child under time,
 * silence and size limits, logs the call and the answer, and raises on an abnormal end, on an
 * error object in the answer's last line, or on a non-zero exit, checked in that order.
 * Registration operations write their input as JSON files into a pruned folder, pass each path as
 * the last argument, and parse the answer's last line.
 */
#include "bridge/nova_api.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bridge/bridge_log.h"
#include "platform/checked_file_write.h"
#include "platform/registry.h"
#include "platform/special_folders.h"

namespace qorvix {

namespace {

// Read once per command by TesmCommand; atomic, so a setter on another thread needs no lock.
std::atomic<int> gTerminateLimitMs{10000};
std::mutex gLimitsLock;
// Copied whole under gLimitsLock, so a reader never sees half of a SetCommandLimits update.
TCommandLimits gLimits;
// Handed to each runner as MaxKeptChars; what the runner does not keep shows up in its
// DroppedChars, which LoggedAnswer adds to the logged total.
std::atomic<qsizetype> gMaxAnswerChars{32 * 1024 * 1024};

// The name of a command for messages: its "--command" value, else its arguments.
QString CommandName(const QStringList& arguments) {
  // Example: {"--command", "get-bookrack-tree", "--target", "5"} gives "get-bookrack-tree". A
  // trailing "--command" with no value falls through to the joined arguments, and an empty list (a
  // plain boot) gives "boot".
  const qsizetype at = arguments.indexOf(QStringLiteral("--command"));
  if (at >= 0 && at + 1 < arguments.size()) return arguments[at + 1];
  return arguments.isEmpty() ? QStringLiteral("boot") : arguments.join(QLatin1Char(' '));
}

// Raises when the run was ended before the child finished.
void CheckRunEnd(const TCommandLineUnit& runner, const QString& name, int limitMs,
                 int silenceLimitMs) {
  // A run that never started raises nothing here, and CheckExit skips it too, so TesmCommand then
  // goes on with whatever text the runner returned. Cancellation raises the same type as the two
  // limits, so callers catch one error for every ended run.
  switch (runner.End()) {
    case TCommandLineEnd::cleFinished:
    case TCommandLineEnd::cleNotStarted:
      return;
    case TCommandLineEnd::cleTimeLimit:
      throw ETesmCommandTimeOutError(
          QStringLiteral("%1 did not end within %2 ms.").arg(name).arg(limitMs));
    case TCommandLineEnd::cleSilenceLimit:
      throw ETesmCommandTimeOutError(
          QStringLiteral("%1 wrote nothing for %2 ms.").arg(name).arg(silenceLimitMs));
    case TCommandLineEnd::cleCancelled:
      throw ETesmCommandTimeOutError(
          QStringLiteral("%1 was ended: the library is unloading.").arg(name));
  }
}

// Raises when the child did not end with exit code 0: a full answer from a process that then
// failed or crashed is no answer to rely on.
void CheckExit(const TCommandLineUnit& runner, const QString& name) {
  // Only a finished run has an exit status to judge; the other ends are handled by CheckRunEnd.
  // The signal is checked first, so a killed child reports the signal rather than its exit code.
  if (runner.End() != TCommandLineEnd::cleFinished) return;
  if (runner.ExitSignal() != 0)
    throw ETesmCommandError(
        QStringLiteral("%1 failed : ended by signal %2").arg(name).arg(runner.ExitSignal()));
  if (runner.ExitCode() != 0)
    throw ETesmCommandError(
        QStringLiteral("%1 failed : exit code %2").arg(name).arg(runner.ExitCode()));
}

// At most MaxLoggedChars of an answer, with a note of what was left out.
QString LoggedAnswer(const QString& answer, qsizetype droppedChars) {
  // With MaxLoggedChars 65536: an answer of 100000 characters and 0 dropped logs 65536 of them and
  // "100000 characters in all, 34464 not logged". An answer of 1000 kept and 500 dropped logs all
  // 1000 and "1500 characters in all, 500 not logged".
  if (answer.size() <= TNovaApi::MaxLoggedChars && droppedChars == 0) return answer;
  const qsizetype shown = std::min(answer.size(), TNovaApi::MaxLoggedChars);
  return answer.left(shown) + QStringLiteral(" ... (%1 characters in all, %2 not logged)")
                                  .arg(answer.size() + droppedChars)
                                  .arg(answer.size() + droppedChars - shown);
}

QString QorvixFolder() {
  return marlo::platform::GetSpecialFolderPath(marlo::platform::CSIDL_LOCAL_APPDATA) +
         QStringLiteral("/Norvale/Qorvix");
}

QString NotInstalledText() {
  return QStringLiteral("テスマロがインストールされていません。");
}

// Gives an empty string both when the member is absent and when it is not a string, so CheckAnswer
// treats the two cases alike.
QString StringMember(const QJsonObject& object, const QString& name) {
  const QJsonValue value = object.value(name);
  return value.isString() ? value.toString() : QString();
}

// Only an array or an object counts. Empty text, a parse error or any other document gives
// nothing, which callers read as "no JSON answer" rather than as an error.
std::optional<QJsonValue> ParseJson(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (document.isArray()) return QJsonValue(document.array());
  if (document.isObject()) return QJsonValue(document.object());
  return std::nullopt;
}

// Nothing when there is no JSON; raises only when valid JSON of the wrong kind arrives, naming the
// command in the message.
std::optional<QJsonArray> ParseArray(const QString& text, const QString& command) {
  const std::optional<QJsonValue> value = ParseJson(text);
  if (!value) return std::nullopt;
  if (!value->isArray())
    throw TNovaApi::EInnerError(QStringLiteral("%1 answer is not a JSON array.").arg(command));
  return value->toArray();
}

}  // namespace

namespace {
// Heap-held and freed explicitly by the library's unload function, which runs after static
// destruction may already have begun.
std::recursive_mutex*& CommandLockPointer() {
  // Created on first use and never touched by static destruction, so the unload function can still
  // lock it. The pointer is returned by reference so FreeCommandLock can null it; CommandLock must
  // not be called after that.
  static auto* lock = new std::recursive_mutex;
  return lock;
}
}  // namespace

std::recursive_mutex& TNovaApi::CommandLock() {
  return *CommandLockPointer();
}

void TNovaApi::FreeCommandLock() {
  delete CommandLockPointer();
  CommandLockPointer() = nullptr;
}

QString TNovaApi::JsonFolder() {
  return QorvixFolder() + QStringLiteral("/JSON");
}

QString TNovaApi::LogFolder() {
  return QorvixFolder() + QStringLiteral("/LOG");
}

// The registry key is read under the command lock. A slash is added before the file name, so
// "D:/Nova" and "D:/Nova/" both give "D:/Nova/TESM.exe". A missing key or value, or one of another
// kind, gives an empty path.
QString TNovaApi::ExePath() {
  std::lock_guard lock(CommandLock());
  QString folder;
  try {
    marlo::platform::TRegistry registry(marlo::platform::TRootKey::HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Norvale\\TESM\\Nova")))
      folder = registry.ReadString(QStringLiteral("InstallPath"));
  } catch (const marlo::ENorkaException&) {
    folder.clear();  // a value of another kind counts as no value
  }
  if (folder.isEmpty()) return QString();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QStringLiteral("TESM.exe");
}

bool TNovaApi::Installed() {
  const QString path = ExePath();
  // An empty path counts as not installed, and so does a path that names no regular file.
  return !path.isEmpty() && QFileInfo(path).isFile();
}

// Scans the numeric entries of /proc and compares each process's exe link, case-insensitively,
// with both the absolute and the canonical form of ExePath, so a path reached through a symlink
// still matches. Entries whose link reads as empty are skipped.
bool TNovaApi::ProcessExists() {
  const QString path = ExePath();
  if (path.isEmpty()) return false;
  const QString wanted = QFileInfo(path).absoluteFilePath();
  const QString canonical = QFileInfo(path).canonicalFilePath();
  QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    bool isPid = false;
    it.fileName().toLongLong(&isPid);
    if (!isPid) continue;
    const QString image = QFile::symLinkTarget(it.filePath() + QStringLiteral("/exe"));
    if (image.isEmpty()) continue;
    if (image.compare(wanted, Qt::CaseInsensitive) == 0 ||
        (!canonical.isEmpty() && image.compare(canonical, Qt::CaseInsensitive) == 0))
      return true;
  }
  return false;
}

int TNovaApi::TerminateLimitMs() {
  return gTerminateLimitMs.load();
}

void TNovaApi::SetTerminateLimitMs(int limitMs) {
  gTerminateLimitMs.store(limitMs);
}

TCommandLimits TNovaApi::CommandLimits() {
  std::lock_guard lock(gLimitsLock);
  return gLimits;
}

void TNovaApi::SetCommandLimits(const TCommandLimits& limits) {
  std::lock_guard lock(gLimitsLock);
  gLimits = limits;
}

qsizetype TNovaApi::MaxAnswerChars() {
  return gMaxAnswerChars.load();
}

void TNovaApi::SetMaxAnswerChars(qsizetype chars) {
  gMaxAnswerChars.store(chars);
}

QString TNovaApi::LastLine(const QString& answer) {
  const qsizetype at = answer.lastIndexOf(QLatin1Char('\n'));
  // Example: "50%\r\n[{...}]" gives "[{...}]". Text with no line feed comes back whole, less one
  // trailing CR.
  QString line = at < 0 ? answer : answer.mid(at + 1);
  if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

void TNovaApi::TerminateTesmProcess(int limitMs) {
  std::lock_guard lock(CommandLock());
  if (!ProcessExists()) return;
  TCommandLineUnit runner;
  runner.LoopProcessMessages = true;
  // The quit request runs under the command limit with a silence limit of 0.
  runner.TimeLimitMs = CommandLimits().CommandMs;
  runner.GrabStdOutText(ExePath(), {QStringLiteral("--quit")});
  CheckRunEnd(runner, QStringLiteral("--quit"), runner.TimeLimitMs, 0);
  // Polls every 100 ms, up to limitMs / 100 + 1 times: 10000 ms gives 101 polls, so about 10.1 s
  // of sleeping at most before ETesmTimeOutError. The log records the poll on which the process
  // was gone.
  const int maxPolls = limitMs / 100 + 1;
  int polls = 0;
  for (int i = 1;; ++i) {
    if (i > maxPolls) throw ETesmTimeOutError(QStringLiteral("terminate tesm process failed."));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    polls = i;
    if (!ProcessExists()) break;
  }
  WriteBridgeLog(QStringLiteral("terminate retry %1").arg(polls));
}

// Looks only at the answer's last line, so an answer whose last line is not a JSON object raises
// nothing. A lock-busy error is matched by its text, whatever the command member holds, and raises
// the more specific ETesmLockBusyError. Any other object raises only when both command and error
// are non-empty, so an object without an error is a normal result.
void TNovaApi::CheckAnswer(const QString& answer) {
  const std::optional<QJsonValue> value = ParseJson(LastLine(answer));
  if (!value || !value->isObject()) return;
  const QJsonObject object = value->toObject();
  const QString command = StringMember(object, QStringLiteral("command"));
  const QString target = StringMember(object, QStringLiteral("target"));
  const QString error = StringMember(object, QStringLiteral("error"));
  const QString message =
      QStringLiteral("%1 failed : target=\"%2\" : %3").arg(command, target, error);
  if (error.compare(QLatin1String("construction lock busy"), Qt::CaseInsensitive) == 0)
    throw ETesmLockBusyError(message);
  if (!command.isEmpty() && !error.isEmpty()) throw ETesmCommandError(message);
}

QString TNovaApi::TesmCommand(const QStringList& arguments, const TCommandLineCallback& callback,
                              bool reportsProgress) {
  // Re-entrant: ExePath and TerminateTesmProcess lock again, and the registration methods already
  // hold the lock while they write their input files.
  std::lock_guard lock(CommandLock());
  try {
    // Every command first closes a running instance, so no earlier instance is still running when
    // the child starts.
    TerminateTesmProcess(TerminateLimitMs());
    const TCommandLimits limits = CommandLimits();
    TCommandLineUnit runner;
    runner.LoopProcessMessages = true;
    runner.Utf8 = true;
    runner.Callback = callback;
    // Registration gets the long overall limit and the silence limit; any other command gets only
    // CommandMs and a silence limit of 0.
    runner.TimeLimitMs = reportsProgress ? limits.RegistrationMs : limits.CommandMs;
    runner.SilenceLimitMs = reportsProgress ? limits.RegistrationSilenceMs : 0;
    runner.MaxKeptChars = MaxAnswerChars();
    const QString program = ExePath();
    WriteBridgeLogTagged(QStringLiteral("TesmCommand"),
                         QStringLiteral("call : %1").arg(QuotedCommandLine(program, arguments)));
    const QString answer = runner.GrabStdOutText(program, arguments);
    WriteBridgeLogTagged(
        QStringLiteral("TesmCommand"),
        QStringLiteral("result : %1").arg(LoggedAnswer(answer, runner.DroppedChars())));
    // Error output is logged only when the child wrote some.
    if (!runner.ErrorText().isEmpty())
      WriteBridgeLogTagged(
          QStringLiteral("TesmCommand"),
          QStringLiteral("error output : %1").arg(LoggedAnswer(runner.ErrorText(), 0)));
    // The run end is checked first, so a child that was ended is never judged by a partial answer.
    // The answer's own error comes next, so the application's message is raised rather than a bare
    // exit code. The exit status is checked last.
    CheckRunEnd(runner, CommandName(arguments), runner.TimeLimitMs, runner.SilenceLimitMs);
    CheckAnswer(answer);
    CheckExit(runner, CommandName(arguments));
    return answer;
  } catch (const std::exception& e) {
    WriteBridgeLogError(QStringLiteral("TesmCommand"), e);
    throw;
  }
}

void TNovaApi::Boot(int32_t koujiId) {
  // The not-installed check sits outside the try, so it is the only error that reaches the caller;
  // any error of the run is logged and swallowed.
  if (!Installed()) throw EInnerError(NotInstalledText());
  QStringList arguments;
  // An id of 0 or less gives no arguments at all, which CommandName logs as "boot".
  if (koujiId > 0) arguments << QStringLiteral("--show") << QString::number(koujiId);
  try {
    TesmCommand(arguments);
  } catch (const std::exception& e) {
    WriteBridgeLogError(QStringLiteral("boot tesmaro"), e);
  }
}

void TNovaApi::Boot(const QString& bookrackId) {
  if (!Installed()) throw EInnerError(NotInstalledText());
  QStringList arguments;
  if (!bookrackId.isEmpty()) arguments << QStringLiteral("--show") << bookrackId;
  try {
    TesmCommand(arguments);
  } catch (const std::exception& e) {
    WriteBridgeLogError(QStringLiteral("boot tesmaro"), e);
  }
}

QString TNovaApi::ListupKouji() {
  if (!Installed()) throw EInnerError(NotInstalledText());
  return TesmCommand({QStringLiteral("--command"), QStringLiteral("get-constructions")});
}

QString TNovaApi::GetBookShelfTree(int32_t koujiId) {
  if (!Installed()) throw EInnerError(NotInstalledText());
  return TesmCommand({QStringLiteral("--command"), QStringLiteral("get-bookrack-tree"),
                      QStringLiteral("--target"), QString::number(koujiId)});
}

QString TNovaApi::WriteJsonFile(const QJsonValue& value, const QString& namePart) {
  return WriteJsonFile(JsonValueText(value), namePart);
}

// Held under the command lock so that pruning and writing never interleave between threads. The
// folder is pruned to 50 "*.json" files before the new one is added. The name is the local time to
// milliseconds, then "_" and namePart, e.g. "<stamp>_photos.json". An empty path comes back when
// the folder cannot be made or the write fails; only the write failure is logged.
QString TNovaApi::WriteJsonFile(const QByteArray& bytes, const QString& namePart) {
  std::lock_guard lock(CommandLock());
  const QString folder = JsonFolder();
  if (!QDir().mkpath(folder)) return QString();
  PruneFolder(folder, QStringLiteral("*.json"), 50);
  const QString name =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss.zzz")) +
      QStringLiteral("_%1.json").arg(namePart);
  const QString path = QDir(folder).filePath(name);
  try {
    marlo::platform::WriteFileChecked(path, bytes);
  } catch (const marlo::platform::ECheckedWriteError& e) {
    WriteBridgeLogTagged(QStringLiteral("TNovaApi"),
                         QStringLiteral("%1 not written. (%2)").arg(path, e.Message()));
    return QString();
  }
  return path;
}

namespace {

// Turns WriteJsonFile's empty path into an EInnerError that names the input, so the registration
// methods never run a command without its file.
QString RequireJsonFile(const QByteArray& jsonText, const QString& namePart) {
  const QString path = TNovaApi::WriteJsonFile(jsonText, namePart);
  if (path.isEmpty())
    throw TNovaApi::EInnerError(
        QStringLiteral("%1 input file could not be written.").arg(namePart));
  return path;
}

}  // namespace

std::optional<QJsonArray> TNovaApi::RegistBookrackItems(int32_t koujiId,
                                                        const TOrderedJsonArray& items,
                                                        const TCommandLineCallback& callback) {
  // The lock is held across writing the input file and running the command. The file's path goes
  // last on the command line, after the construction id.
  std::lock_guard lock(CommandLock());
  const QString command = QStringLiteral("register-bookrack-items");
  const QString file = RequireJsonFile(items.ToJson(), command);
  const QString answer = TesmCommand({QStringLiteral("--command"), command,
                                      QStringLiteral("--target"), QString::number(koujiId), file},
                                     callback, true);
  return ParseArray(LastLine(answer), command);
}

// Two files are written: the photos array, then a one-element set array whose object names the
// album as target and the photos file by path. Only the set file goes on the command line.
std::optional<QJsonObject> TNovaApi::RegsitPhotoEx(int32_t koujiId, const QString& albumId,
                                                   const TOrderedJsonArray& photos,
                                                   const TCommandLineCallback& callback) {
  std::lock_guard lock(CommandLock());
  const QString command = QStringLiteral("register-album-photos-set");
  const QString photoFile = RequireJsonFile(photos.ToJson(), QStringLiteral("photos"));
  TOrderedJsonArray set;
  set.Append(TOrderedJsonObject()
                 .Insert(QStringLiteral("target"), albumId)
                 .Insert(QStringLiteral("jsonfile"), photoFile));
  const QString setFile = RequireJsonFile(set.ToJson(), command);
  const QString answer =
      TesmCommand({QStringLiteral("--command"), command, QStringLiteral("--target"),
                   QString::number(koujiId), setFile},
                  callback, true);
  // Unlike the array commands, this answer's last line must be a JSON object; valid JSON of
  // another kind raises.
  const std::optional<QJsonValue> value = ParseJson(LastLine(answer));
  if (!value) return std::nullopt;
  if (!value->isObject())
    throw EInnerError(QStringLiteral("%1 answer is not a JSON object.").arg(command));
  return value->toObject();
}

std::optional<QJsonArray> TNovaApi::GetRegisterState(int32_t koujiId,
                                                     const TOrderedJsonArray& files,
                                                     const TCommandLineCallback& callback) {
  // Same pattern as RegistBookrackItems: one input file, run as a registration command, last line
  // parsed as an array.
  std::lock_guard lock(CommandLock());
  const QString command = QStringLiteral("get-register-state");
  const QString file = RequireJsonFile(files.ToJson(), command);
  const QString answer = TesmCommand({QStringLiteral("--command"), command,
                                      QStringLiteral("--target"), QString::number(koujiId), file},
                                     callback, true);
  return ParseArray(LastLine(answer), command);
}

}  // namespace qorvix
