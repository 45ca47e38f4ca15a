// Stand-in for the older edition of the album application (see README.md beside this file).
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <cstdlib>
#include <memory>

#include "standin_windows.h"

namespace classic_standin {
namespace {

// The title of the question dialog and the two button captions it acts on. Captions arrive as atom
// names, and these strings are compared with them.
const QString kQuestion = QStringLiteral("質問");
const QString kYes = QStringLiteral("はい(&Y)");
const QString kNo = QStringLiteral("いいえ(&N)");

// The log is opened in append mode and flushed after each line, so a test reading the file sees
// every line as soon as it is logged.
class TLog {
 public:
  explicit TLog(const QString& path) : FFile(path) {
    FFile.open(QIODevice::WriteOnly | QIODevice::Append);
  }
  void Line(const QString& text) {
    FFile.write(text.toUtf8() + '\n');
    FFile.flush();
  }

 private:
  QFile FFile;
};

// The start-up dialogs and the question are modal: the main window answers nothing else while
// one of them is open.
bool ModalOpen(TStandinWindows& windows) {
  for (const TWindow& w : windows.Windows())
    if (w.Kind == TKind::Dialog) return true;
  return false;
}

// The profile and log sit beside the executable. Return codes are 1 when FailStart is set, 2 when
// there is no display, ExitCode when the main window closes, and 3 when the event loop ends.
int Run() {
  const QString folder = QCoreApplication::applicationDirPath();
  QSettings profile(QDir(folder).filePath(QStringLiteral("Profile.dat")), QSettings::IniFormat);
  profile.beginGroup(QStringLiteral("standin"));
  TLog log(QDir(folder).filePath(QStringLiteral("standin.log")));
  log.Line(QStringLiteral("start %1").arg(::getpid()));
  if (profile.value(QStringLiteral("FailStart")).toInt() == 1) {
    log.Line(QStringLiteral("exit 1"));
    return 1;
  }
  // When StartGate is set, start-up waits, polling every 20 ms, until that file exists in the
  // folder. An empty value skips the wait.
  const QString gate = profile.value(QStringLiteral("StartGate")).toString();
  while (!gate.isEmpty() && !QFileInfo::exists(QDir(folder).filePath(gate))) QThread::msleep(20);

  TStandinWindows windows;
  if (!windows.Ok()) {
    log.Line(QStringLiteral("no display"));
    return 2;
  }
  const QString shelf =
      profile.value(QStringLiteral("Bookshelf"), QStringLiteral("本棚1")).toString();
  const bool refuseClose = profile.value(QStringLiteral("RefuseClose")).toInt() == 1;
  const int exitCode = profile.value(QStringLiteral("ExitCode"), 0).toInt();
  // The main window's title ends with the Bookshelf profile value, which defaults to the literal
  // given above.
  const xcb_window_t main =
      windows.Create(TKind::Main, QStringLiteral("ヴァントレル テスマロ15 - ") + shelf);
  // Each optional start-up window is created only when its profile key is exactly 1.
  if (profile.value(QStringLiteral("KoujiList")).toInt() == 1)
    windows.Create(TKind::KoujiList, QStringLiteral("工事一覧"));
  if (profile.value(QStringLiteral("Wizard")).toInt() == 1)
    windows.Create(TKind::Wizard, QStringLiteral("工事登録ウィザード"));
  if (profile.value(QStringLiteral("InfoDialog")).toInt() == 1)
    windows.Create(TKind::Dialog, QStringLiteral("情報"));
  if (profile.value(QStringLiteral("BackupDialog")).toInt() == 1)
    windows.Create(TKind::Dialog, QStringLiteral("本棚バックアップ促進"));

  // Atoms are interned once here and then compared with each client message's type.
  const xcb_atom_t protocols = windows.Atom("WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = windows.Atom("WM_DELETE_WINDOW");
  const xcb_atom_t koujiSelect = windows.Atom("VantrelKoujiSelect");
  const xcb_atom_t buttonPress = windows.Atom("_MARLO_BUTTON_PRESS");
  const xcb_atom_t ping = windows.Atom("_STANDIN_PING");
  // A button counts only when a press message is followed by a release message for the same window
  // and the same button atom. pressedWindow is cleared once the pair completes.
  xcb_window_t pressedWindow = 0;
  xcb_atom_t pressedButton = 0;

  // xcb_wait_for_event returns null only when the connection fails, which ends the loop. Each
  // event is freed by the unique_ptr.
  while (xcb_generic_event_t* raw = xcb_wait_for_event(windows.Connection())) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
    // Masking with 0x7F drops the bit set on events sent by another client, so messages sent by
    // tests still match XCB_CLIENT_MESSAGE.
    if ((raw->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(raw);
    TWindow* target = windows.Find(m->window);
    // Only 32-bit messages aimed at one of this program's windows are handled.
    if (!target || m->format != 32) continue;
    // The window is copied because Destroy erases it from the vector, which would leave target
    // dangling.
    const TWindow w = *target;

    if (m->type == protocols && m->data.data32[0] == deleteWindow) {
      // Closing the main window destroys every window, last first, and exits with ExitCode, unless
      // RefuseClose is set. Closing the wizard raises a single question dialog instead. Any other
      // window simply closes.
      if (w.Kind == TKind::Main) {
        if (refuseClose) {
          log.Line(QStringLiteral("close-refused"));
          continue;
        }
        while (!windows.Windows().empty()) windows.Destroy(windows.Windows().back().Id);
        log.Line(QStringLiteral("exit %1").arg(exitCode));
        return exitCode;
      }
      if (w.Kind == TKind::Wizard) {
        if (!windows.FindTitle(kQuestion)) windows.Create(TKind::Dialog, kQuestion);
        log.Line(QStringLiteral("question-asked"));
        continue;
      }
      windows.Destroy(w.Id);
      log.Line(QStringLiteral("closed ") + w.Title);
    } else if (m->type == ping) {
      // Everything sent before the ping has been handled, and after this round trip the server
      // has carried out every window change it caused: tests wait for this line.
      windows.Sync();
      // Logs the number carried in data32[0], so a test can match each ping it sent.
      log.Line(QStringLiteral("ping %1").arg(m->data.data32[0]));
    } else if (m->type == koujiSelect && w.Id == main) {
      log.Line(QStringLiteral("kouji-select"));
      // While any Dialog-kind window is open the request is logged as blocked. Otherwise the list
      // is shown, but only if none exists yet.
      if (ModalOpen(windows)) {
        log.Line(QStringLiteral("kouji-select-blocked"));
      } else if (!windows.FindKind(TKind::KoujiList)) {
        windows.Create(TKind::KoujiList, QStringLiteral("工事一覧"));
        log.Line(QStringLiteral("kouji-list-shown"));
      }
    } else if (m->type == buttonPress) {
      // data32[1] equal to 1 marks a press. Any other value is treated as a release.
      if (m->data.data32[1] == 1) {
        pressedWindow = w.Id;
        pressedButton = m->data.data32[0];
        continue;
      }
      // A release that does not match the remembered press is ignored, for example a press on one
      // dialog followed by a release on another.
      if (pressedWindow != w.Id || pressedButton != m->data.data32[0]) continue;
      pressedWindow = 0;
      const QString caption = windows.AtomName(m->data.data32[0]);
      log.Line(QStringLiteral("button %1 %2").arg(w.Title, caption));
      // Buttons on non-dialog windows are only logged.
      if (w.Kind != TKind::Dialog) continue;
      // On the question dialog, Yes closes it and every wizard, No closes only the question, and
      // any other caption does nothing. Other dialogs close on any button.
      if (w.Title == kQuestion && caption == kYes) {
        windows.Destroy(w.Id);
        while (TWindow* wizard = windows.FindKind(TKind::Wizard)) windows.Destroy(wizard->Id);
        log.Line(QStringLiteral("wizard-closed"));
      } else if (w.Title != kQuestion || caption == kNo) {
        windows.Destroy(w.Id);
        log.Line(QStringLiteral("closed ") + w.Title);
      }
    }
  }
  // Reached only when the connection to the display is lost.
  log.Line(QStringLiteral("display lost"));
  return 3;
}

}  // namespace
}  // namespace classic_standin

// QCoreApplication is created before Run because Run uses applicationDirPath.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return classic_standin::Run();
}
