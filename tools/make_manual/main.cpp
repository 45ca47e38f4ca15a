// Makes the program's manual: the page with its shortcut table taken from the main window's
// actions, and its pictures grabbed from the real windows showing the sample projects of a first
// start, on a scratch home and off screen. See README.md beside this file.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/album.h"
#include "engine/catalog_update_master.h"
#include "engine/custom_folder.h"
#include "manual_page.h"
#include "projects/photo_registration.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/data_module_images.h"
#include "ui/common/qt_translations.h"
#include "ui/main/marlo_main_form.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::tools {
namespace {

// Messages go to the error output, prefixed with the tool's name.
void Say(const QString& text) {
  std::fprintf(stderr, "make_manual: %s\n", qPrintable(text));
}

// Runs the event loop until the condition holds or the time is up.
bool Pump(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    // Each round handles events for at most 20 ms, so the timeout is checked at least that often;
    // a timeout returns false without throwing.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Lets the views finish their painting and their thumbnails before a picture is taken.
void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A scratch home: every place the program writes to lies below it.
bool MoveHomeTo(const QString& base) {
  // Each variable is pointed at a folder below base that is created first, so the program, and the
  // sample maker it starts later, write nothing outside the scratch folder.
  const std::pair<const char*, const char*> places[] = {{"HOME", "home"},
                                                        {"XDG_CONFIG_HOME", "home/.config"},
                                                        {"XDG_DATA_HOME", "home/.local/share"},
                                                        {"XDG_CACHE_HOME", "home/.cache"},
                                                        {"XDG_RUNTIME_DIR", "runtime"},
                                                        {"MARLO_REGISTRY_DIR", "registry"}};
  for (const auto& [name, folder] : places) {
    const QString path = base + u'/' + QString::fromLatin1(folder);
    if (!QDir().mkpath(path)) {
      Say(QStringLiteral("cannot create %1").arg(path));
      return false;
    }
    qputenv(name, QFile::encodeName(path));
  }
  // The runtime folder is made owner-only (0700), the mode the XDG base directory rules require of
  // it.
  QFile::setPermissions(base + QStringLiteral("/runtime"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
}

// The off-screen platform with one screen of the size the pictures are taken at.
bool UseScreen(const QString& configFile) {
  QFile config(configFile);
  if (!config.open(QIODevice::WriteOnly) ||
      config.write(R"({"screens": [{"name": "manual", "x": 0, "y": 0, "width": 1280,
                     "height": 860, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0) {
    Say(QStringLiteral("%1: %2").arg(configFile, config.errorString()));
    return false;
  }
  // The offscreen platform reads this file only if the variable is set before QApplication is
  // created, which main does after this returns.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configFile));
  return true;
}

// The sample folder of a first start, made by the sample maker as the starter makes it.
bool MakeSamples(const QString& sampleMaker, const QString& resources) {
  QProcess maker;
  maker.setProcessChannelMode(QProcess::ForwardedChannels);
  maker.start(sampleMaker, {QStringLiteral("install"), resources});
  // Fails on a timeout after 120 s, a crash, or any nonzero exit code; the child's output goes
  // straight to this tool's own channels.
  if (!maker.waitForFinished(120000) || maker.exitStatus() != QProcess::NormalExit ||
      maker.exitCode() != 0) {
    Say(QStringLiteral("the sample maker failed: %1").arg(sampleMaker));
    return false;
  }
  return true;
}

class TManualMaker {
 public:
  TManualMaker(ui::TMarloMainForm& form, const QString& folder) : Form(form), Folder(folder) {}

  // A missing action is reported here, so callers only need to check for null.
  QAction* Action(const char* name) {
    QAction* action = Form.findChild<QAction*>(QString::fromLatin1(name));
    if (action == nullptr) Say(QStringLiteral("the main window has no action %1").arg(name));
    return action;
  }

  // Pictures go to the images folder that main creates before the maker runs.
  bool Save(const QPixmap& picture, const QString& name) {
    const QString file = Folder + QStringLiteral("/images/") + name;
    if (picture.isNull() || !picture.save(file, "PNG")) {
      Say(QStringLiteral("could not save %1").arg(file));
      return false;
    }
    return true;
  }

  bool GrabWindow(const QString& name, int settleMs = 1500) {
    Settle(settleMs);
    return Save(Form.grab(), name);
  }

  // Triggers an action that opens a modal window, takes its picture once it has been shown a
  // moment, and closes it again.
  bool GrabModal(const char* actionName, const QString& name) {
    // GrabModal fails with a message for a disabled action, instead of triggering it and waiting
    // for a window that never comes; the enabled state is read only after SetupActions has run.
    QAction* action = Action(actionName);
    if (action == nullptr) return false;
    Form.SetupActions();
    if (!action->isEnabled()) {
      Say(QStringLiteral("%1 is not enabled").arg(QString::fromLatin1(actionName)));
      return false;
    }
    bool saved = false;
    QPointer<QWidget> seen;
    QElapsedTimer clock, shown;
    clock.start();
    QTimer poll;
    poll.setInterval(50);
    // The first tick that sees a modal window starts its shown clock; the picture is taken on the
    // first tick at least 1000 ms later with the same window. For example, a window first seen at
    // 350 ms is taken at about 1350 ms. With no modal window after 20 s, the poll stops and
    // nothing is saved.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) {
        if (clock.elapsed() > 20000) poll.stop();
        return;
      }
      if (seen != modal) {
        seen = modal;
        shown.start();
        return;
      }
      if (shown.elapsed() < 1000) return;
      saved = Save(modal->grab(), name);
      poll.stop();
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    });
    poll.start();
    // If the window runs its own event loop inside trigger(), the timer fires within that loop;
    // otherwise the Pump that follows lets the timer fire, for up to 30 s.
    action->trigger();
    Pump([&] { return !poll.isActive(); }, 30000);
    poll.stop();
    if (!saved) Say(QStringLiteral("%1 showed no window to take").arg(name));
    // Nothing may stay open over the next picture.
    Pump([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    return saved;
  }

  // The steps depend on their order: each grab expects the view the previous steps left, and a
  // failed step stops the run with a message.
  bool Run() {
    ui::TFrameCatalogExEx* catalog = Form.FrameCatalog;
    // The catalog lists the photos again after the project list closes and after sorting.
    const auto waitForPhotos = [&] {
      if (Pump([&] { return !catalog->Loading() && catalog->DisplayedItems().size() > 4; }, 120000))
        return true;
      Say(QStringLiteral("the sample photos did not show in the catalog"));
      return false;
    };
    if (!waitForPhotos()) return false;
    auto* tree = Form.findChild<ui::TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
    // The destination tree is filled in after the catalog, so it gets its own 30 s wait.
    if (tree == nullptr || !Pump([&] { return tree->RootFolder() != nullptr; }, 30000)) {
      Say(QStringLiteral("the sample project has no destination tree"));
      return false;
    }
    if (!GrabWindow(QStringLiteral("first_start.png"), 2500)) return false;
    if (!GrabModal("ACServerSelect", QStringLiteral("project_list.png"))) return false;
    Settle(500);
    // Closing the project list makes the catalog list the photos again, so the wait is repeated.
    if (!waitForPhotos()) return false;

    // A few photos sorted into the first destination folder, the next photo in focus.
    std::vector<engine::TCustomFolder*> children;
    tree->RootFolder()->GetChildren(children);
    if (children.empty()) {
      Say(QStringLiteral("the sample project has no destination folders"));
      return false;
    }
    tree->SelectFolder(children.front());
    const auto& shown = catalog->DisplayedItems();
    // At most three photos are taken; a view showing fewer takes them all.
    const std::vector<engine::TCatalogItem*> sorted(
        shown.begin(), shown.begin() + std::min<size_t>(3, shown.size()));
    // The root folder is passed as an album; a result of kRegisterNothing means no photo was
    // registered, and the run stops.
    if (projects::RegisterPhotos(dynamic_cast<engine::TAlbum*>(tree->RootFolder()),
                                 children.front(), sorted, false) == projects::kRegisterNothing) {
      Say(QStringLiteral("the sample photos could not be sorted"));
      return false;
    }
    // The registrations reload the listing; the focus is set on the list that follows.
    Settle(1000);
    if (!waitForPhotos()) return false;
    catalog->DGCatalog->setFocus();
    // Four steps after the focus is set should land on a photo that is not sorted; the Pump
    // confirms that some item has the focus.
    for (int i = 0; i < 4; ++i) catalog->NextItem();
    if (!Pump([&] { return catalog->FocusedItem() != nullptr; }, 10000)) {
      Say(QStringLiteral("no photo took the focus"));
      return false;
    }
    if (!GrabWindow(QStringLiteral("sorting.png"))) return false;

    if (!GrabModal("AcFileRename", QStringLiteral("rename.png")) ||
        !GrabModal("AcFilePhotographer", QStringLiteral("photographer.png")) ||
        !GrabModal("AcFileChangeExifDate", QStringLiteral("shooting_date.png")))
      return false;

    QAction* viewer = Action("AcToolViewer");
    QAction* list = Action("AcToolMain");
    QAction* effect = Action("AcImageEffect");
    QAction* destination = Action("AcJumpExportedFolder");
    QAction* source = Action("AcJumpInportedCalendar");
    // All five actions are looked up before any is triggered, so a missing one stops the run
    // before the views change.
    if (!viewer || !list || !effect || !destination || !source) return false;
    viewer->trigger();
    if (!GrabWindow(QStringLiteral("viewer.png"), 2500)) return false;
    effect->trigger();
    if (!GrabWindow(QStringLiteral("correction.png"))) return false;
    effect->trigger();
    list->trigger();
    // SetupActions runs before each jump, in the same way GrabModal runs it before its enabled
    // check.
    Form.SetupActions();
    destination->trigger();
    if (!GrabWindow(QStringLiteral("destination.png"), 2500)) return false;
    Form.SetupActions();
    // The last jump gets no picture; it only settles before Run returns.
    source->trigger();
    Settle(500);
    return true;
  }

  ui::TMarloMainForm& Form;
  QString Folder;
};

// Writes the page with its shortcut table, then copies the other source files into the output
// folder. It fails when the main window has no actions with keys, when the page cannot be filled,
// or when the page shows a picture that Run did not make.
bool WritePage(const QString& sourceFolder, const QString& folder, const QWidget& window) {
  QFile source(sourceFolder + QStringLiteral("/soft.html"));
  if (!source.open(QIODevice::ReadOnly)) {
    Say(QStringLiteral("%1: %2").arg(source.fileName(), source.errorString()));
    return false;
  }
  const QList<TShortcutRow> rows = ShortcutRows(window);
  if (rows.isEmpty()) {
    Say(QStringLiteral("the main window has no actions with keys"));
    return false;
  }
  QString page, error;
  if (!FillManualPage(QString::fromUtf8(source.readAll()), QStringLiteral(MARLO_VERSION_TEXT),
                      ShortcutTableHtml(rows), page, error)) {
    Say(error);
    return false;
  }
  // Every picture the page shows must have been taken.
  for (const QString& image : ReferencedImages(page)) {
    if (!QFileInfo(folder + u'/' + image).isFile()) {
      Say(QStringLiteral("the page shows %1, which was not made").arg(image));
      return false;
    }
  }
  QFile out(folder + QStringLiteral("/soft.html"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0) {
    Say(QStringLiteral("%1: %2").arg(out.fileName(), out.errorString()));
    return false;
  }
  // The style sheet and any other file of the source folder but the page go along as they are.
  for (const QFileInfo& file : QDir(sourceFolder).entryInfoList(QDir::Files)) {
    if (file.fileName() == QLatin1String("soft.html") ||
        file.fileName() == QLatin1String("README.md"))
      continue;
    const QString target = folder + u'/' + file.fileName();
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(target);
    if (!QFile::copy(file.filePath(), target)) {
      Say(QStringLiteral("could not copy %1").arg(file.filePath()));
      return false;
    }
  }
  return true;
}

// Puts the newly made folder in place of the old one.
bool Replace(const QString& made, const QString& folder) {
  const QString old = folder + QStringLiteral(".old");
  QDir(old).removeRecursively();
  if (QFileInfo::exists(folder) && !QDir().rename(folder, old)) return false;
  if (!QDir().rename(made, folder)) return false;
  QDir(old).removeRecursively();
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_manual <manual source folder> <resources folder> <sample maker> "
               "<output folder>\n");
  return 2;
}

}  // namespace
}  // namespace marlo::tools

// Exit codes: 2 for a wrong argument count, 1 for any failure, 0 once the new manual is in place.
// The environment is prepared before QApplication exists, and the output folder is replaced only
// after everything has been made.
int main(int argc, char** argv) {
  using namespace marlo;
  using namespace marlo::tools;
  if (argc != 5) return Usage();
  // The scratch folder, with its home, screen file and samples, is removed when this object goes
  // out of scope at the end of main.
  QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/marlo-manual-XXXXXX"));
  if (!scratch.isValid() || !MoveHomeTo(scratch.path())) return 1;
  // The windows are drawn off screen, on a screen as large as an office display.
  if (!UseScreen(scratch.path() + QStringLiteral("/screen.json"))) return 1;
  const QString sourceFolder = QString::fromLocal8Bit(argv[1]);
  const QString resources = QString::fromLocal8Bit(argv[2]);
  const QString sampleMaker = QString::fromLocal8Bit(argv[3]);
  const QString folder = QDir::cleanPath(QString::fromLocal8Bit(argv[4]));
  // The sample maker runs before the program starts, with the scratch home in its environment, so
  // the first start finds the samples there.
  if (!MakeSamples(sampleMaker, resources)) return 1;

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("marlo"));
  app.setApplicationDisplayName(QStringLiteral("ヴァントレルマルロ"));
  app.setApplicationVersion(QStringLiteral(MARLO_VERSION_TEXT));
  ui::InstallQtTranslations();
  // Everything is built in "<output>.partial", and a leftover from an earlier run is removed
  // first, so a failed run never leaves a half-made manual at the output path.
  const QString made = folder + QStringLiteral(".partial");
  QDir(made).removeRecursively();
  if (!QDir().mkpath(made + QStringLiteral("/images"))) {
    Say(QStringLiteral("cannot create %1").arg(made));
    return 1;
  }

  bool done = false;
  // The catalog update master is created before the window; delivery is stopped and the master
  // freed only after the block has closed and deleted the window.
  engine::CreateCatalogUpdateMaster();
  {
    // The shared images live for the whole block, so they outlive the window created after them.
    const ui::TDataModuleImages images;
    QPointer<ui::TMarloMainForm> form = new ui::TMarloMainForm();
    // With WA_DeleteOnClose, closing the window deletes it; the QPointer then turns null, and the
    // wait below relies on that.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setGeometry(0, 0, 1280, 860);
    form->show();
    if (!Pump([&] { return form && form->Ready(); }, 60000)) {
      Say(QStringLiteral("the main window did not start"));
    } else {
      TManualMaker maker(*form, made);
      done = maker.Run() && WritePage(sourceFolder, made, *form);
    }
    if (form) form->close();
    // A window that does not go away within 60 s fails the run, even when every picture was made.
    if (!Pump([&] { return form.isNull(); }, 60000)) {
      Say(QStringLiteral("the main window did not close"));
      done = false;
    }
  }
  engine::StopCatalogUpdateDelivery();
  engine::FreeCatalogUpdateMaster();
  // On failure, only the partial folder is removed; an existing manual at the output path is left
  // as it was.
  if (!done) {
    QDir(made).removeRecursively();
    return 1;
  }
  if (!Replace(made, folder)) {
    Say(QStringLiteral("could not put the manual in place at %1").arg(folder));
    return 1;
  }
  return 0;
}
