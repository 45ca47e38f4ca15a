// Stand-in for the album application's command interface (see README.md beside this file).
// One command per process; the answer is JSON on standard output, progress lines before it.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <cstdio>

#include "platform/process_list.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "standin_store.h"

namespace tesm {
namespace {

// Returns TESM_STANDIN_DATA when it is set and non-empty, else "TesmData" beside the executable.
// Every data file (control.json, store.json, resident.pid, quit.request, commands.log) is resolved
// through here, so processes started with the same variable share one folder.
QString DataFolder() {
  const QString fromEnvironment = qEnvironmentVariable("TESM_STANDIN_DATA");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TesmData"));
}

QString DataFile(const QString& name) {
  return QDir(DataFolder()).filePath(name);
}

QJsonObject Control() {
  QFile file(DataFile(QStringLiteral("control.json")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Flushes after every line so that a reader of the pipe sees each progress line as it is printed,
// not only when the process ends.
void Print(std::FILE* stream, const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// The indented form ends in a newline of its own; trimming it leaves Print's newline as the only
// line end.
void PrintJson(const QJsonObject& object, bool indented = false) {
  Print(stdout, QJsonDocument(object)
                    .toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact)
                    .trimmed());
}

void PrintJson(const QJsonArray& array) {
  Print(stdout, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void Pause(const QJsonObject& control, const char* name) {
  const int ms = control.value(QLatin1String(name)).toInt();
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

// Prints one compact {"total","done"} line. For three items a caller sees done 0, then 1, 2 and 3,
// each followed by a pause of stepDelayMs.
void Progress(const QJsonObject& control, int total, int done) {
  Print(stdout,
        QJsonDocument(QJsonObject{{QStringLiteral("total"), total}, {QStringLiteral("done"), done}})
            .toJson(QJsonDocument::Compact));
  Pause(control, "stepDelayMs");
}

// Error answers go to standard output as JSON, like any other answer, and the exit code is 1.
// Target echoes the "--target" argument and is empty when there was none.
int Fail(const QString& command, const QString& target, const QString& error) {
  PrintJson(QJsonObject{{QStringLiteral("command"), command},
                        {QStringLiteral("target"), target},
                        {QStringLiteral("error"), error}});
  return 1;
}

// The folder is created first because opening a file for appending fails in a missing folder. Each
// invocation becomes one tab-joined UTF-8 line.
void AppendCommandLog(const QStringList& arguments) {
  QDir().mkpath(DataFolder());
  QFile file(DataFile(QStringLiteral("commands.log")));
  if (file.open(QIODevice::Append)) file.write(arguments.join(QLatin1Char('\t')).toUtf8() + '\n');
}

// Only a top-level JSON array counts. An unreadable file or any other document returns false and
// leaves array untouched.
bool ReadJsonFile(const QString& path, QJsonArray& array) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isArray()) return false;
  array = document.array();
  return true;
}

// An absent file gives 0, and so does content that toLongLong cannot parse.
qint64 ResidentPid() {
  QFile file(DataFile(QStringLiteral("resident.pid")));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readAll().trimmed().toLongLong();
}

// Requires both the file and a live process with that id, so a pid file left behind by a killed
// window does not count as running.
bool ResidentRunning() {
  const qint64 pid = ResidentPid();
  return pid > 0 && marlo::platform::ProcessRuns(pid);
}

// The "window" of the album application: stays until asked to quit (or its lifetime ends, so a
// forgotten instance never outlives a test run by much).
int RunResident() {
  // The folder must exist before QSaveFile can create its temporary file there.
  QDir().mkpath(DataFolder());
  // Written whole or not at all: the starter waits for it and a "--quit" reads it.
  QSaveFile pidFile(DataFile(QStringLiteral("resident.pid")));
  // If the open fails, no pid file appears and StartResident gives up after its timeout.
  if (pidFile.open(QIODevice::WriteOnly)) {
    pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    pidFile.commit();
  }
  // Defaults to 60000 ms. For example, residentLifetimeMs 500 ends the window after about half a
  // second even if no quit request arrives.
  const int lifetimeMs = Control().value(QStringLiteral("residentLifetimeMs")).toInt(60000);
  const qint64 until = QDateTime::currentMSecsSinceEpoch() + lifetimeMs;
  const QString quitFile = DataFile(QStringLiteral("quit.request"));
  while (QDateTime::currentMSecsSinceEpoch() < until) {
    if (QFile::exists(quitFile)) {
      // The request is consumed even when ignoreQuit is set, so each "--quit" counts once. With
      // ignoreQuit, only the lifetime ends the window.
      QFile::remove(quitFile);
      if (!Control().value(QStringLiteral("ignoreQuit")).toBool()) break;
    }
    QThread::msleep(50);
  }
  // Removing the file marks the window as gone for ResidentRunning.
  QFile::remove(DataFile(QStringLiteral("resident.pid")));
  return 0;
}

// Starts the "window" and returns once it can be asked to quit (its process-id file names it),
// so that a "--quit" right after "--show" always reaches it.
int StartResident() {
  if (ResidentRunning()) return 0;  // the running window just switches what it shows
  // Reruns this same executable in resident mode.
  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  process.setArguments({QStringLiteral("--standin-resident")});
  // All three streams go to the null device, so the detached window neither writes to nor holds
  // the streams of this process.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) return 1;
  // Polls every 10 ms for up to 10 s until the pid file names exactly the started process. This
  // way a file left by an earlier window is never taken as readiness.
  const qint64 until = QDateTime::currentMSecsSinceEpoch() + 10000;
  while (QDateTime::currentMSecsSinceEpoch() < until) {
    if (ResidentPid() == pid) return 0;
    if (!marlo::platform::ProcessRuns(pid)) return 1;  // it ended before it was ready
    QThread::msleep(10);
  }
  return 1;
}

// Echoes file and connectHash from the input so the caller can match each failure. The codes used
// are 3 for a missing album, 2 for diskFull and 1 for an unreadable or listed file.
QJsonObject PhotoFailure(const QJsonObject& photo, int error, const QString& message) {
  return QJsonObject{{QStringLiteral("file"), photo.value(QStringLiteral("file"))},
                     {QStringLiteral("connectHash"), photo.value(QStringLiteral("connectHash"))},
                     {QStringLiteral("error"), error},
                     {QStringLiteral("errorMessage"), message}};
}

// Items are handled in input order, so a parent named by connectId must come earlier in the same
// input. Any invalid item returns through Fail before Save, which leaves store.json unchanged even
// though earlier items were already added in memory.
int RegisterBookrackItems(TStore& store, TConstruction& construction, const QJsonArray& items,
                          const QJsonObject& control, const QString& target) {
  const QString command = QStringLiteral("register-bookrack-items");
  QHash<QString, TItem*> byConnectId;
  QJsonArray answer;
  int done = 0;
  Progress(control, static_cast<int>(items.size()), 0);
  for (const QJsonValue value : items) {
    const QJsonObject object = value.toObject();
    // The type is matched case-insensitively and stored in upper case.
    const QString type = object.value(QStringLiteral("bookrackItemType")).toString().toUpper();
    const QString name = object.value(QStringLiteral("bookrackItemName")).toString();
    if (name.isEmpty() ||
        (type != QLatin1String("BOOKRACK") && type != QLatin1String("COMPARTMENT") &&
         type != QLatin1String("BOX") && type != QLatin1String("ALBUM")))
      return Fail(command, target, QStringLiteral("invalid bookrack item"));
    // parentBookrackItemId wins when both parent members are given. With neither, the item goes to
    // the top level, which only bookracks may do.
    std::vector<std::unique_ptr<TItem>>* siblings = &construction.Items;
    if (object.contains(QStringLiteral("parentBookrackItemId"))) {
      TItem* parent =
          construction.FindById(object.value(QStringLiteral("parentBookrackItemId")).toString());
      if (!parent) return Fail(command, target, QStringLiteral("parent bookrack item not found"));
      siblings = &parent->Children;
    } else if (object.contains(QStringLiteral("parentConnectId"))) {
      // An unknown connectId yields a null pointer from the hash.
      TItem* parent = byConnectId.value(object.value(QStringLiteral("parentConnectId")).toString());
      if (!parent) return Fail(command, target, QStringLiteral("parent bookrack item not found"));
      siblings = &parent->Children;
    } else if (type != QLatin1String("BOOKRACK")) {
      return Fail(command, target, QStringLiteral("only bookracks may be top-level items"));
    }
    auto item = std::make_unique<TItem>();
    // Ids come from the store's shared counter, for example "album-1003".
    item->Id = store.NewItemId(type);
    item->Name = name;
    item->Type = type;
    if (type == QLatin1String("BOOKRACK")) item->Kind = QStringLiteral("NORMAL");
    if (type == QLatin1String("ALBUM")) {
      item->HasAlbumInformation = true;
      item->OrganizeInfo = object.value(QStringLiteral("albumInformation"))
                               .toObject()
                               .value(QStringLiteral("organizeInfo"))
                               .toObject();
    }
    // A missing connectId becomes the empty key. A repeated connectId replaces the earlier entry,
    // so later children attach to the newest item.
    const QString connectId = object.value(QStringLiteral("connectId")).toString();
    byConnectId.insert(connectId, item.get());
    answer.append(QJsonObject{{QStringLiteral("connectId"), connectId},
                              {QStringLiteral("bookrackItemId"), item->Id}});
    siblings->push_back(std::move(item));
    Progress(control, static_cast<int>(items.size()), ++done);
  }
  // Saves once, and only after every item passed its checks.
  if (!store.Save()) return Fail(command, target, QStringLiteral("data could not be saved"));
  PrintJson(answer);
  return 0;
}

// Reads only and never saves. A file counts as registered when its connectHash is a key of
// Registered. Unlike the register commands, no initial zero-progress line is printed.
int GetRegisterState(TConstruction& construction, const QJsonArray& files,
                     const QJsonObject& control) {
  QJsonArray answer;
  int done = 0;
  for (const QJsonValue value : files) {
    const QJsonObject object = value.toObject();
    const bool registered =
        construction.Registered.contains(object.value(QStringLiteral("connectHash")).toString());
    answer.append(QJsonObject{{QStringLiteral("file"), object.value(QStringLiteral("file"))},
                              {QStringLiteral("registered"), registered}});
    Progress(control, static_cast<int>(files.size()), ++done);
  }
  PrintJson(answer);
  return 0;
}

// Each set names a jsonfile holding photo objects and a target album id. Per-photo problems are
// collected as failures and do not stop the run. An unreadable jsonfile, however, aborts the whole
// command without saving, including registrations from earlier sets.
int RegisterPhotos(TStore& store, TConstruction& construction, const QJsonArray& sets,
                   const QJsonObject& control, const QString& target) {
  const QString command = QStringLiteral("register-album-photos-set");
  QJsonArray success, failure;
  const QJsonArray failFiles = control.value(QStringLiteral("failFiles")).toArray();
  for (const QJsonValue set : sets) {
    const QJsonObject entry = set.toObject();
    QJsonArray photos;
    if (!ReadJsonFile(entry.value(QStringLiteral("jsonfile")).toString(), photos))
      return Fail(command, target, QStringLiteral("invalid input file"));
    TItem* album = construction.FindById(entry.value(QStringLiteral("target")).toString());
    // A target that names a non-album item is treated as not found.
    if (album && album->Type != QLatin1String("ALBUM")) album = nullptr;
    int done = 0;
    Progress(control, static_cast<int>(photos.size()), 0);
    for (const QJsonValue value : photos) {
      const QJsonObject photo = value.toObject();
      const QString file = photo.value(QStringLiteral("file")).toString();
      // Checks run in order: missing album, then diskFull, then unreadable or listed file. So with
      // diskFull set and no album, the error is 3.
      if (!album) {
        failure.append(PhotoFailure(photo, 3, QStringLiteral("album not found")));
      } else if (control.value(QStringLiteral("diskFull")).toBool()) {
        failure.append(PhotoFailure(photo, 2, QStringLiteral("Disk space is insufficient")));
      } else if (!QFileInfo(file).isFile() || failFiles.contains(QJsonValue(file))) {
        failure.append(PhotoFailure(photo, 1, QStringLiteral("file could not be read")));
      } else {
        const QString hash = photo.value(QStringLiteral("connectHash")).toString();
        // A repeated hash replaces its record, yet both counts still rise.
        construction.Registered.insert(hash, QJsonObject{{QStringLiteral("album"), album->Id},
                                                         {QStringLiteral("file"), file}});
        ++album->PhotoCount;
        ++album->FrameCount;
        success.append(
            QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("connectHash"), hash}});
      }
      Progress(control, static_cast<int>(photos.size()), ++done);
    }
  }
  // Saves even when every photo failed.
  if (!store.Save()) return Fail(command, target, QStringLiteral("data could not be saved"));
  PrintJson(
      QJsonObject{{QStringLiteral("success"), success}, {QStringLiteral("failure"), failure}});
  return 0;
}

// arguments[0] is "--command" and arguments[1] the command name. "--target" is followed by the
// construction id and then the input file path, as in "--command get-register-state --target 1
// in.json". indexOf gives -1 when the flag is absent, and index 0 is never "--target".
int AnswerCommand(const QStringList& arguments) {
  const QJsonObject control = Control();
  const QString command = arguments.value(1);
  const int targetAt = static_cast<int>(arguments.indexOf(QStringLiteral("--target")));
  const QString target = targetAt > 0 ? arguments.value(targetAt + 1) : QString();
  const QString inputFile = targetAt > 0 ? arguments.value(targetAt + 2) : QString();

  // Noise lines come before the JSON answer, so a caller must skip them.
  if (control.value(QStringLiteral("noise")).toBool()) {
    Print(stdout, "TESM command interface");
    Print(stdout, "loading construction data ...");
  }
  // Sleeps for hangLifetimeMs, default 120000, and prints no answer.
  if (control.value(QStringLiteral("hang")).toBool()) {
    // Never answers; a forgotten one still ends by itself after a while.
    QThread::msleep(
        static_cast<unsigned long>(control.value(QStringLiteral("hangLifetimeMs")).toInt(120000)));
    return 0;
  }
  // Each line is 1023 bytes plus a newline. For example, bulkBytes 3000 writes lines at 0, 1024
  // and 2048, so 3072 bytes in three lines.
  const qint64 bulkBytes = control.value(QStringLiteral("bulkBytes")).toInteger();
  if (bulkBytes > 0) {
    const QByteArray line(1023, 'x');
    for (qint64 written = 0; written < bulkBytes; written += line.size() + 1) Print(stdout, line);
  }
  const QString stderrText = control.value(QStringLiteral("stderrText")).toString();
  if (!stderrText.isEmpty()) Print(stderr, stderrText.toUtf8());
  // The checks from here on run after all the output above.
  Pause(control, "delayMs");

  // Maps a command name to raw text that is printed verbatim with exit code 0, bypassing the store
  // and every check below.
  const QJsonObject overrides = control.value(QStringLiteral("answers")).toObject();
  if (overrides.contains(command)) {
    Print(stdout, overrides.value(command).toString().toUtf8());
    return 0;
  }
  // true gives the default message, and a string gives its own. A string's toBool is false, hence
  // the isString test.
  const QJsonValue lockBusy = control.value(QStringLiteral("lockBusy"));
  if (lockBusy.toBool() || lockBusy.isString())
    return Fail(
        command, target,
        lockBusy.isString() ? lockBusy.toString() : QStringLiteral("construction lock busy"));
  const QString errorText = control.value(QStringLiteral("errorText")).toString();
  if (!errorText.isEmpty()) return Fail(command, target, errorText);

  // A missing store.json loads as an empty store, so only an unreadable or malformed file fails
  // here.
  TStore store(DataFolder());
  if (!store.Load()) return Fail(command, target, QStringLiteral("data could not be read"));
  if (command == QLatin1String("get-constructions")) {
    PrintJson(store.ConstructionsAnswer(), true);
    return 0;
  }
  // Of the five commands, only get-constructions needs no target.
  const bool knownCommand = command == QLatin1String("get-bookrack-tree") ||
                            command == QLatin1String("register-bookrack-items") ||
                            command == QLatin1String("get-register-state") ||
                            command == QLatin1String("register-album-photos-set");
  if (!knownCommand) return Fail(command, target, QStringLiteral("unknown command"));
  bool numeric = false;
  // An empty or non-numeric target such as "abc" leaves numeric false.
  TConstruction* construction = store.Find(target.toInt(&numeric));
  if (!numeric || !construction)
    return Fail(command, target, QStringLiteral("construction not found"));
  if (command == QLatin1String("get-bookrack-tree")) {
    PrintJson(store.TreeAnswer(*construction), true);
    return 0;
  }
  // Only the three remaining commands read an input file.
  QJsonArray input;
  if (!ReadJsonFile(inputFile, input))
    return Fail(command, target, QStringLiteral("invalid input file"));
  if (command == QLatin1String("register-bookrack-items"))
    return RegisterBookrackItems(store, *construction, input, control, target);
  if (command == QLatin1String("get-register-state"))
    return GetRegisterState(*construction, input, control);
  // Every other known command has returned by now, so this is register-album-photos-set.
  return RegisterPhotos(store, *construction, input, control, target);
}

// The answer, then what a misbehaving application does after it.
int RunCommand(const QStringList& arguments) {
  const int code = AnswerCommand(arguments);
  // control.json is read again after the answer has been produced.
  const QJsonObject control = Control();
  const QString after = control.value(QStringLiteral("stderrAfterText")).toString();
  if (!after.isEmpty()) Print(stderr, after.toUtf8());
  // Flushing before a possible kill gets the answer into the pipe first.
  std::fflush(stdout);
  std::fflush(stderr);
  if (control.value(QStringLiteral("crash")).toBool()) marlo::platform::KillCurrentProcess();
  // An exitCode member replaces the command's own code, even after a failure.
  if (control.contains(QStringLiteral("exitCode")))
    return control.value(QStringLiteral("exitCode")).toInt();
  return code;
}

// Installs a copy of this program as "<folder>/TESM.exe" with the sample constructions and names
// the folder in the machine hive, as the album application's installer would: for trying the
// registration wizard without the album application.
int Install(const QString& folderArgument) {
  if (folderArgument.isEmpty()) {
    Print(stderr, "usage: tesm_standin --standin-install <folder>");
    return 2;
  }
  // Made absolute so the registry holds a full path.
  const QString folder = QDir(folderArgument).absolutePath();
  const QString exe = folder + QStringLiteral("/TESM.exe");
  // QFile::copy does not overwrite an existing file, so the old copy is removed first.
  QFile::remove(exe);
  if (!QDir().mkpath(folder) || !QFile::copy(QCoreApplication::applicationFilePath(), exe)) {
    Print(stderr, "cannot copy the stand-in to " + exe.toUtf8());
    return 1;
  }
  // Adds owner execute permission to the copy.
  QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
  marlo::platform::TRegistry registry(marlo::platform::TRootKey::HKEY_LOCAL_MACHINE);
  if (!registry.OpenKey(QStringLiteral("SOFTWARE\\Norvale\\TESM\\Nova"), true)) {
    Print(stderr, "cannot open the machine hive");
    return 1;
  }
  registry.WriteString(QStringLiteral("InstallPath"), folder);
  registry.CloseKey();
  // Seeds without loading, so any constructions already in this folder's store.json are replaced.
  TStore store(folder + QStringLiteral("/TesmData"));
  store.Seed();
  if (!store.Save()) {
    Print(stderr, "cannot write the sample constructions");
    return 1;
  }
  Print(stdout, "installed " + exe.toUtf8() + "; registered photos are recorded in " +
                    (folder + QStringLiteral("/TesmData/store.json")).toUtf8());
  return 0;
}

}  // namespace
}  // namespace tesm

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace tesm;
  // Drops the program name, so arguments[0] is the first flag.
  const QStringList arguments = app.arguments().mid(1);
  const QString first = arguments.value(0);
  // Resident and install runs return before the command log is written.
  if (first == QLatin1String("--standin-resident")) return RunResident();
  if (first == QLatin1String("--standin-install")) return Install(arguments.value(1));
  AppendCommandLog(arguments);
  // Seeds without loading first, replacing the folder's constructions.
  if (first == QLatin1String("--standin-seed-samples")) {
    TStore store(DataFolder());
    store.Seed();
    return store.Save() ? 0 : 1;
  }
  // The request file is only created while a window runs, so a later window never finds a stale
  // request. Exit code 0 either way.
  if (first == QLatin1String("--quit")) {
    if (ResidentRunning()) {
      QFile request(DataFile(QStringLiteral("quit.request")));
      if (request.open(QIODevice::WriteOnly)) request.close();
    }
    return 0;
  }
  // No argument at all starts the window, like "--show".
  if (first.isEmpty() || first == QLatin1String("--show")) return StartResident();
  if (first == QLatin1String("--command")) return RunCommand(arguments);
  // Unknown flags get the JSON error answer with an empty command and target.
  return Fail(QString(), QString(), QStringLiteral("unknown argument"));
}
