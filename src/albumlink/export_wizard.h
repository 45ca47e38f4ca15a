#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace marlo::engine {
class TCustomFolder;
}

namespace marlo::albumlink {

// Pages of the album registration wizard.
enum class TExportPage : uint8_t {
  epNone = 0,
  epSelectTesm = 1,
  epSelectKouji = 2,
  epSelectBookShelf = 3,
  epConfirm = 4,
  epProgress = 5,
  epFinish = 6,
  epAborted = 7,
  epFailed = 8,
};

// What the three picture buttons of a page show and allow.
struct TExportButtonRule {
  bool BackEnabled = false;
  QString NextPicture;  // "BTN_NEXT_N", "BTN_NEXT_D", "BTN_EXECUTE_N" or "BTN_CLOSE_N"
  bool NextEnabled = false;
  bool AbortEnabled = false;
};

// The page rules of the registration wizard, apart from any window: titles, buttons, where Next
// and Back lead, what a progress report means. Plain functions; any thread.
class TExportWizardRules {
 public:
  // The title line under the title bar; page 2 depends on the edition.
  static QString PageTitle(TExportPage page, bool currentEdition);
  // chosen: a construction (page 2) or bookrack (page 3) has been chosen.
  static TExportButtonRule Buttons(TExportPage page, bool chosen);
  // Where Next leads; epNone closes the wizard. Page 1 leads to page 2 after selecting the
  // edition, page 4 to page 5 (and the registration), page 6 closes after starting the album
  // application.
  static TExportPage NextPage(TExportPage page, bool currentEdition);
  // Where Back leads; epNone closes the wizard (page 1), and pages 5 to 8 have no way back
  // (they return themselves).
  static TExportPage BackPage(TExportPage page, bool currentEdition);
  // The page a progress report leads to (status 2 failed, 3 aborted, 4 finished); the current
  // page for the others.
  static TExportPage PageForStatus(TExportPage current, int status);
  // The value on the progress bar, clamped to 0..100, and its text "%d (%)".
  static int ProgressValue(int value);
  static QString ProgressText(int value);
  // The registration method line of the confirmation page.
  static QString MethodText(bool albumExists);
};

// Whether a destination folder has photos to register: the folder lies below root, or is the
// root with sub-folders, and at least one photo (JPEG, not deleted) is in it or, when it has
// sub-folders, in any of them. Reads the albums; UI thread.
bool HasPhotosToRegister(const engine::TCustomFolder* root, const engine::TCustomFolder* folder);

// The classification path shown for the folder: that of the registration, empty when the folder
// has no photos to register.
QStringList ConfirmKaisou(const engine::TCustomFolder* root, const engine::TCustomFolder* folder);

}  // namespace marlo::albumlink

#include <functional>
#include <memory>
#include <vector>

namespace marlo::albumlink {

class TTesmaroAppItem;
class TKoujiItem;
class TBksItem;
class TCustomAlbumRegister;

// Where the registration wizard gets its lists and workers. The defaults ask the album
// application editions (the bridge library for the current edition, the data folders for an
// older one); tests replace single members. Every member runs on the UI thread.
struct TExportWizardSources {
  // The installed editions, the selected one, and selecting one (the process-wide list).
  std::function<std::vector<std::shared_ptr<TTesmaroAppItem>>()> ListEditions;
  std::function<std::shared_ptr<TTesmaroAppItem>()> SelectedEdition;
  std::function<void(const std::shared_ptr<TTesmaroAppItem>& edition)> SelectEdition;
  std::function<std::vector<std::unique_ptr<TKoujiItem>>(const TTesmaroAppItem& edition)> ListKouji;
  std::function<std::vector<std::unique_ptr<TBksItem>>(int32_t koujiId)> ListBks;
  // Whether the album exists already (name only counts when the path is empty).
  std::function<bool(const TTesmaroAppItem& edition, const TKoujiItem& kouji, const TBksItem* bks,
                     const QString& albumName, const QStringList& kaisou)>
      AlbumExists;
  // A new, not yet started worker for the edition; an older edition is closed first, which
  // raises ETesmaroControlError when it refuses.
  std::function<TCustomAlbumRegister*(const TTesmaroAppItem& edition)> CreateWorker;
  // After a finished registration: the album application on the bookrack (or construction), or
  // the older edition shown.
  std::function<void(const TTesmaroAppItem& edition, const TKoujiItem& kouji, const TBksItem* bks)>
      BootAfterFinish;
};

TExportWizardSources DefaultExportWizardSources();

}  // namespace marlo::albumlink
