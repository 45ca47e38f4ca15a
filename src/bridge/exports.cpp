// The six exported functions of the library and its load and unload functions. Nothing thrown
// inside ever leaves through these functions, and nothing allocated here outlives a call.
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "bridge/bridge_log.h"
#include "bridge/dll_album_register.h"
#include "bridge/nova_api.h"
#include "bridge/nova_api_folder.h"
#include "bridge/tesmaro_book_shelf.h"
#include "bridge/xml_output.h"
#include "platform/checked_file_write.h"
#include "platform/registry.h"
#include "qorvix.h"

using namespace qorvix;

namespace {

// Export calls in progress and running registration workers, so that an unload waits for them.
struct TLibraryState {
  std::mutex Lock;
  std::condition_variable Idle;
  int ActiveCalls = 0;
  bool Unloading = false;
  std::set<TDllAlbumRegister*> Workers;
};

TLibraryState*& LibraryStatePointer() {
  static auto* state = new TLibraryState;
  return state;
}

TLibraryState& LibraryState() {
  return *LibraryStatePointer();
}

class TExportCall {
 public:
  TExportCall() {
    std::lock_guard lock(LibraryState().Lock);
    ++LibraryState().ActiveCalls;
  }
  ~TExportCall() {
    std::lock_guard lock(LibraryState().Lock);
    --LibraryState().ActiveCalls;
    LibraryState().Idle.notify_all();
  }
  TExportCall(const TExportCall&) = delete;
  TExportCall& operator=(const TExportCall&) = delete;
};

bool LibraryUnloading() {
  std::lock_guard lock(LibraryState().Lock);
  return LibraryState().Unloading;
}

// Keeps a worker known to the unload function while it runs.
class TWorkerEntry {
 public:
  explicit TWorkerEntry(TDllAlbumRegister* worker) : FWorker(worker) {
    std::lock_guard lock(LibraryState().Lock);
    LibraryState().Workers.insert(worker);
    if (LibraryState().Unloading) worker->Terminate();
  }
  ~TWorkerEntry() {
    std::lock_guard lock(LibraryState().Lock);
    LibraryState().Workers.erase(FWorker);
  }
  TWorkerEntry(const TWorkerEntry&) = delete;
  TWorkerEntry& operator=(const TWorkerEntry&) = delete;

 private:
  TDllAlbumRegister* FWorker;
};

QString FromAnsi(const char* text) {
  return text ? QString::fromUtf8(text) : QString();
}

void WriteDateAttributes(QXmlStreamWriter& xml, const QString& prefix, TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeNovaDate(date, year, month, day);
  xml.writeAttribute(prefix + QLatin1Char('Y'), QString::number(year));
  xml.writeAttribute(prefix + QLatin1Char('M'), QString::number(month));
  xml.writeAttribute(prefix + QLatin1Char('D'), QString::number(day));
}

// Writes an attribute whose value came from the album application. A character XML cannot carry
// is written as U+FFFD and logged, so one odd name never costs the whole document.
void WriteTextAttribute(QXmlStreamWriter& xml, const QString& exportName, const QString& name,
                        const QString& value) {
  bool replaced = false;
  const QString safe = XmlSafeText(value, &replaced);
  if (replaced)
    WriteBridgeLogTagged(
        exportName, QStringLiteral("%1 \"%2\" holds characters XML cannot carry; written as \"%3\"")
                        .arg(name, value, safe));
  xml.writeAttribute(name, safe);
}

// Writes a whole document to the path, replacing a regular file there; false when it could not.
// Raises when the path names something other than a regular file.
template <typename TBody>
bool SaveXml(const QString& path, const QString& rootName, TBody body) {
  if (path.isEmpty()) return false;
  CheckOutputPath(path);
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(rootName);
  body(xml);
  xml.writeEndElement();
  xml.writeEndDocument();
  if (xml.hasError()) return false;
  try {
    marlo::platform::WriteFileChecked(path, bytes);
    return true;
  } catch (const marlo::platform::ECheckedWriteError& e) {
    WriteBridgeLogTagged(QStringLiteral("Qorvix"),
                         QStringLiteral("%1 not written. (%2)").arg(path, e.Message()));
    return false;
  }
}

QStringList SplitLines(const QString& text) {
  if (text.isEmpty()) return {};
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = normalized.split(QLatin1Char('\n'));
  // A line break after the last line does not start another line.
  if (normalized.endsWith(QLatin1Char('\n'))) lines.removeLast();
  return lines;
}

void LogExportError(const char* exportName, const std::exception& error) {
  WriteBridgeLogError(QString::fromLatin1(exportName), error);
}

}  // namespace

extern "C" {

QORVIX_EXPORT int32_t CreateKoujiInfoXml(const char* xmlPath) {
  TExportCall call;
  try {
    const QString exportName = QStringLiteral("CreateKoujiInfoXml");
    TTesmaroBookShelfList shelves;
    ListupBookShelfAll(shelves);
    if (shelves.empty()) return 0;
    const bool saved =
        SaveXml(FromAnsi(xmlPath), QStringLiteral("KoujiInfo"), [&](QXmlStreamWriter& xml) {
          for (const auto& shelf : shelves) {
            xml.writeStartElement(QStringLiteral("_"));
            xml.writeAttribute(QStringLiteral("KoujiId"), QString::number(shelf->KoiujiID));
            WriteTextAttribute(xml, exportName, QStringLiteral("KoujiName"), shelf->BookShelfName);
            xml.writeAttribute(QStringLiteral("Nendo"), QString::number(shelf->Nendo));
            WriteTextAttribute(xml, exportName, QStringLiteral("Number"), shelf->KoujiNumber);
            WriteTextAttribute(xml, exportName, QStringLiteral("Order"), shelf->Hachusha);
            xml.writeAttribute(QStringLiteral("KijunNo"), QString::number(shelf->KijunNo));
            xml.writeAttribute(QStringLiteral("KijunName"), shelf->KijunName());
            WriteTextAttribute(xml, exportName, QStringLiteral("DataDir"), shelf->DataFolderPath);
            WriteDateAttributes(xml, QStringLiteral("StartDate"), shelf->StartDT);
            WriteDateAttributes(xml, QStringLiteral("EndDate"), shelf->FinishDT);
            xml.writeEndElement();
          }
        });
    return saved ? 1 : 0;
  } catch (const std::exception& e) {
    LogExportError("CreateKoujiInfoXml", e);
  } catch (...) {
  }
  return 0;
}

QORVIX_EXPORT int32_t CreateBksInfoXml(int32_t koujiId, const char* xmlPath) {
  TExportCall call;
  try {
    const QString exportName = QStringLiteral("CreateBksInfoXml");
    const std::unique_ptr<TNovaApiKouji> tree = GetBookShelfTreeEx(koujiId);
    if (!tree) return 0;
    const TNovaApiFolderArray items = tree->GetChildsSortedByTesmIndex();
    const bool saved =
        SaveXml(FromAnsi(xmlPath), QStringLiteral("BksInfo"), [&](QXmlStreamWriter& xml) {
          if (items.empty()) {
            xml.writeStartElement(QStringLiteral("_"));
            xml.writeAttribute(QStringLiteral("Name"), QStringLiteral("新しい本棚"));
            xml.writeAttribute(QStringLiteral("ID"), QString());
            xml.writeEndElement();
            return;
          }
          for (const TNovaApiFolder* item : items) {
            if (item->IsSystem()) continue;
            xml.writeStartElement(QStringLiteral("_"));
            WriteTextAttribute(xml, exportName, QStringLiteral("Name"), item->Name());
            WriteTextAttribute(xml, exportName, QStringLiteral("ID"), item->Id());
            xml.writeEndElement();
          }
        });
    return saved ? 1 : 0;
  } catch (const std::exception& e) {
    LogExportError("CreateBksInfoXml", e);
  } catch (...) {
  }
  return 0;
}

QORVIX_EXPORT bool AlbumExists(int32_t koujiId, const char* bksName, const char* albumName,
                               const char* infos) {
  TExportCall call;
  try {
    const QString bookrackName = FromAnsi(bksName);
    if (koujiId <= 0 || bookrackName.isEmpty()) return false;
    const std::unique_ptr<TNovaApiKouji> tree = GetBookShelfTreeEx(koujiId);
    if (!tree) return false;
    TNovaApiFolder* bookrack = tree->FindBookrack(bookrackName);
    if (!bookrack) return false;
    const QStringList lines = SplitLines(FromAnsi(infos));
    TNovaApiAlbumInfo wanted;
    if (lines.isEmpty())
      return bookrack->Find(FromAnsi(albumName), TNovaApiFolderType::qftAlbum, &wanted, false) !=
             nullptr;
    for (int level = 0; level < TNovaApiOrganizeInfo::LevelCount && level < lines.size(); ++level)
      wanted.OrganizeInfo().SetLevel(level, lines[level]);
    for (const TNovaApiFolder* child : bookrack->GetChilds())
      if (child->FolderType() == TNovaApiFolderType::qftAlbum && child->AlbumInfo() &&
          child->AlbumInfo()->CompareOrganizeInfo(wanted.OrganizeInfo()) == 0)
        return true;
  } catch (const std::exception& e) {
    LogExportError("AlbumExists", e);
  } catch (...) {
  }
  return false;
}

QORVIX_EXPORT int32_t RegistAlbum(const char* xmlPath, TRegistAlbumCounts* counts,
                                  TRegistAlbumCallback callback, void* callbackData) {
  TExportCall call;
  try {
    // While the library unloads, the unloading thread holds the loader's lock and waits for this
    // call: no thread may be started now (a new thread can need that lock), and a worker would
    // be told to stop at once anyway.
    if (LibraryUnloading()) {
      WriteBridgeLogTagged(QStringLiteral("RegistAlbum"),
                           QStringLiteral("not started: the library is unloading"));
      return QORVIX_REGIST_ABORTED;
    }
    TDllAlbumRegister worker;
    worker.SetPhotoXmlPath(FromAnsi(xmlPath));
    worker.SetCallback(callback, callbackData);
    {
      TWorkerEntry entry(&worker);
      worker.Start();
      worker.WaitFor();
    }
    worker.WriteResult();
    if (counts) {
      counts->AllPhotoCount = worker.AllPhotoCount();
      counts->AlreadyRegistedCount = worker.AlreadyRegistedCount();
      counts->RegistPhotoCount = worker.RegistPhotoCount();
      counts->FailedPhotoCount = worker.FailedPhotoCount();
    }
    return worker.ResultCode();
  } catch (const std::exception& e) {
    LogExportError("RegistAlbum", e);
  } catch (...) {
  }
  return QORVIX_REGIST_FAILED;
}

QORVIX_EXPORT void BootTesmKouji(int32_t koujiId) {
  TExportCall call;
  try {
    TNovaApi::Boot(koujiId);
  } catch (const std::exception& e) {
    LogExportError("BootTesmKouji", e);
  } catch (...) {
  }
}

QORVIX_EXPORT void BootTesmBookShelf(const char* bksId) {
  TExportCall call;
  try {
    TNovaApi::Boot(FromAnsi(bksId));
  } catch (const std::exception& e) {
    LogExportError("BootTesmBookShelf", e);
  } catch (...) {
  }
}

}  // extern "C"

namespace {

__attribute__((constructor)) void QorvixLibraryLoad() {
  try {
    LibraryState();
    TNovaApi::CommandLock();
    // Tests shorten every command's time limit through the environment.
    bool haveLimit = false;
    const int limitMs = qEnvironmentVariableIntValue("QORVIX_COMMAND_LIMIT_MS", &haveLimit);
    if (haveLimit && limitMs > 0) {
      TCommandLimits limits = TNovaApi::CommandLimits();
      limits.CommandMs = limits.RegistrationSilenceMs = limitMs;
      TNovaApi::SetCommandLimits(limits);
    }
    const QString logFolder = TNovaApi::LogFolder();
    QDir().mkpath(logFolder);
    OpenBridgeLog(logFolder);
    QDir().mkpath(TNovaApi::JsonFolder());
  } catch (...) {
    // a library that cannot log still serves its callers
  }
}

// Waits for export calls in progress (running registrations are asked to stop first) and for
// the command lock, then closes the log. Runs on whichever thread unloads the library. The wait
// is bounded: a call still running after one command time limit has its command ended, and one
// still running after that is left with the library's state intact (only the log is closed).
__attribute__((destructor)) void QorvixLibraryUnload() {
  try {
    bool idle = false;
    {
      std::unique_lock lock(LibraryState().Lock);
      LibraryState().Unloading = true;
      for (TDllAlbumRegister* worker : LibraryState().Workers) worker->Terminate();
      // A registration is aborted anyway: end its running command now rather than wait for
      // it while this thread holds the loader's lock.
      if (!LibraryState().Workers.empty()) TCommandLineUnit::CancelAll();
      const auto noCalls = [] { return LibraryState().ActiveCalls == 0; };
      // A listing command ends by its own limit within this; a registration may take longer.
      const auto limit = std::chrono::milliseconds(TNovaApi::CommandLimits().CommandMs + 5000);
      idle = LibraryState().Idle.wait_for(lock, limit, noCalls);
      if (!idle) {
        TCommandLineUnit::CancelAll();
        idle = LibraryState().Idle.wait_for(lock, std::chrono::seconds(10), noCalls);
      }
    }
    if (!idle) {
      WriteBridgeLog(QStringLiteral("unload: export calls still running; state left in place"));
      CloseBridgeLog();
      return;
    }
    // A caller that has just left an export may still be running its last instructions in
    // this library's code; give it a moment before the code goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    { std::lock_guard commandLock(TNovaApi::CommandLock()); }
    TNovaApi::FreeCommandLock();
    marlo::platform::TRegistry::FreeHiveCache();
    FreeBridgeLog();
    delete LibraryStatePointer();
    LibraryStatePointer() = nullptr;
  } catch (...) {
  }
}

}  // namespace
