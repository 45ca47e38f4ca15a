/*
 * Holds the registration wizard's page rules as window-free functions: titles, button states, Next
 * and Back targets, and the page a worker status leads to, each chosen by a switch on the page
 * value. Two free functions read the engine's folder tree to decide whether a destination folder
 * has anything to register and which classification path the confirmation page shows.
 * DefaultExportWizardSources fills every source member with a lambda. Each lambda asks the
 * process-wide editions object, the bridge utilities (current edition) or an older edition's data
 * folders, so the wizard calls the same members whichever edition is selected.
 */
#include "albumlink/export_wizard.h"

#include <algorithm>
#include <vector>

#include "albumlink/custom_album_register.h"
#include "engine/catalog_item.h"
#include "engine/custom_folder.h"

namespace marlo::albumlink {

using P = TExportPage;

// The page-2 title differs by edition; an older edition has no page 3, as NextPage shows, so its
// page-2 text is the only selection title it gets.
QString TExportWizardRules::PageTitle(TExportPage page, bool currentEdition) {
  switch (page) {
    case P::epSelectTesm:
      return QStringLiteral("ヴァントレルテスマロのアルバムに写真を登録します。");
    case P::epSelectKouji:
      return currentEdition ? QStringLiteral("写真を登録する工事を選択してください。")
                            : QStringLiteral("写真を登録する本棚を選択してください。");
    case P::epSelectBookShelf:
      return QStringLiteral("写真を登録する本棚を選択してください。");
    case P::epConfirm:
      return QStringLiteral("アルバムに写真を登録します。");
    case P::epProgress:
      return QStringLiteral("アルバムに写真を登録しています。");
    case P::epFinish:
      return QStringLiteral("写真の登録を完了しました。");
    case P::epAborted:
      return QStringLiteral("写真の登録は中断されました。");
    case P::epFailed:
      return QStringLiteral("写真の登録に失敗しました。");
    case P::epNone:
      // epNone falls out of the switch and gets an empty title.
      break;
  }
  return {};
}

// Fields go in the order BackEnabled, NextPicture, NextEnabled, AbortEnabled. Example: page 2 with
// nothing chosen gives Back on, BTN_NEXT_D, Next off, Abort on; once chosen it switches to
// BTN_NEXT_N with Next on. Page 3 keeps the normal picture and only turns Next off.
TExportButtonRule TExportWizardRules::Buttons(TExportPage page, bool chosen) {
  const QString next = QStringLiteral("BTN_NEXT_N");
  switch (page) {
    case P::epSelectTesm:
      return {true, next, true, true};
    case P::epSelectKouji:
      return {true, chosen ? next : QStringLiteral("BTN_NEXT_D"), chosen, true};
    case P::epSelectBookShelf:
      return {true, next, chosen, true};
    case P::epConfirm:
      return {true, QStringLiteral("BTN_EXECUTE_N"), true, true};
    case P::epProgress:
      // While the worker runs, Back, Next and Abort are all off; only the picture is filled in.
      return {false, next, false, false};
    case P::epFinish:
    // The three end pages share one rule: Back and Abort off, Next on with the close picture.
    case P::epAborted:
    case P::epFailed:
      return {false, QStringLiteral("BTN_CLOSE_N"), true, false};
    case P::epNone:
      break;
  }
  // epNone gets a default rule: everything off and an empty picture.
  return {};
}

// Page 2 leads to page 3 only for the current edition, otherwise straight to page 4. Page 5
// returns itself, so Next during the registration does not move. Pages 6 to 8 and epNone reach the
// default and return epNone, which closes the wizard.
TExportPage TExportWizardRules::NextPage(TExportPage page, bool currentEdition) {
  switch (page) {
    case P::epSelectTesm:
      return P::epSelectKouji;
    case P::epSelectKouji:
      return currentEdition ? P::epSelectBookShelf : P::epConfirm;
    case P::epSelectBookShelf:
      return P::epConfirm;
    case P::epConfirm:
      return P::epProgress;
    case P::epProgress:
      return P::epProgress;
    default:
      return P::epNone;
  }
}

// Mirrors NextPage: page 4 goes back to 3 for the current edition and to 2 otherwise, matching the
// page that was skipped.
TExportPage TExportWizardRules::BackPage(TExportPage page, bool currentEdition) {
  switch (page) {
    case P::epSelectTesm:
      return P::epNone;
    case P::epSelectKouji:
      return P::epSelectTesm;
    case P::epSelectBookShelf:
      return P::epSelectKouji;
    case P::epConfirm:
      return currentEdition ? P::epSelectBookShelf : P::epSelectKouji;
    default:
      return page;
  }
}

// Only the three end statuses change the page. rsStarted, rsProgress and any other number keep the
// current page, so a progress report arriving on an end page leaves that page shown.
TExportPage TExportWizardRules::PageForStatus(TExportPage current, int status) {
  switch (status) {
    case rsFailed:
      return P::epFailed;
    case rsAborted:
      return P::epAborted;
    case rsFinished:
      return P::epFinish;
    default:
      return current;
  }
}

// Example: 120 gives 100, -5 gives 0, 42 stays 42.
int TExportWizardRules::ProgressValue(int value) {
  return std::clamp(value, 0, 100);
}

QString TExportWizardRules::ProgressText(int value) {
  // Only %1 is a place marker, so "(%)" stays literal; a value of 150 shows "100 (%)".
  return QStringLiteral("%1 (%)").arg(ProgressValue(value));
}

QString TExportWizardRules::MethodText(bool albumExists) {
  return albumExists ? QStringLiteral("既存のアルバムに写真を登録する")
                     : QStringLiteral("アルバムを新規に作成して写真を登録する");
}

namespace {

// The walk starts at the parent, so a folder is never below itself: IsBelow(root, root) is false,
// which is why HasPhotosToRegister tests folder == root on its own. A null folder gives false.
bool IsBelow(const engine::TCustomFolder* folder, const engine::TCustomFolder* root) {
  for (const engine::TCustomFolder* p = folder ? folder->GetParent() : nullptr; p;
       p = p->GetParent())
    if (p == root) return true;
  return false;
}

// The folder's own items are checked first, and the function returns at the first JPEG not marked
// deleted. Sub-folders are searched only with withChildren, and then through every level, stopping
// at the first hit.
bool HasPhoto(const engine::TCustomFolder* folder, bool withChildren) {
  std::vector<engine::TCatalogItem*> items;
  folder->GetItems(items);
  if (std::any_of(items.begin(), items.end(), [](const engine::TCatalogItem* item) {
        return item->IsJpeg() && !item->IsDeleted();
      }))
    return true;
  if (!withChildren) return false;
  std::vector<engine::TCustomFolder*> children;
  folder->GetChildren(children);
  return std::any_of(children.begin(), children.end(),
                     [](const engine::TCustomFolder* child) { return HasPhoto(child, true); });
}

}  // namespace

// A folder below root always passes the position test; the root itself passes only when it has
// sub-folders. Having sub-folders also makes the photo search recursive. Example: a root whose
// only child holds a JPEG gives true; a root without children gives false even with its own
// photos.
bool HasPhotosToRegister(const engine::TCustomFolder* root, const engine::TCustomFolder* folder) {
  if (!root || !folder) return false;
  const bool hasChildren = folder->HasChildren();
  if (!(IsBelow(folder, root) || (folder == root && hasChildren))) return false;
  return HasPhoto(folder, hasChildren);
}

QStringList ConfirmKaisou(const engine::TCustomFolder* root, const engine::TCustomFolder* folder) {
  // Empty for any folder HasPhotosToRegister rejects; otherwise the path KaisouOf builds between
  // folder and root.
  if (!HasPhotosToRegister(root, folder)) return {};
  return TCustomAlbumRegister::KaisouOf(folder, root);
}

}  // namespace marlo::albumlink

#include "albumlink/album_register_classic.h"
#include "albumlink/album_register_nova.h"
#include "albumlink/bks_item.h"
#include "albumlink/kouji_item.h"
#include "albumlink/qorvix_library.h"
#include "albumlink/tesmaro_applications.h"
#include "albumlink/tesmaro_book_shelf.h"
#include "albumlink/tesmaro_nova_utils.h"

namespace marlo::albumlink {

// Each lambda fetches the process-wide editions object anew and treats its absence as no editions,
// no selection or nothing to do, rather than failing.
TExportWizardSources DefaultExportWizardSources() {
  TExportWizardSources s;
  s.ListEditions = [] {
    TTesmaroApplications* apps = TesmaroApplications();
    return apps ? apps->Items() : std::vector<TTesmaroAppItemPtr>();
  };
  s.SelectedEdition = [] {
    TTesmaroApplications* apps = TesmaroApplications();
    return apps ? apps->Selected() : nullptr;
  };
  s.SelectEdition = [](const TTesmaroAppItemPtr& edition) {
    if (TTesmaroApplications* apps = TesmaroApplications()) apps->Select(edition);
  };
  s.ListKouji = [](const TTesmaroAppItem& edition) {
    std::vector<std::unique_ptr<TKoujiItem>> items;
    // The current edition reads its constructions through the bridge utilities, an older one from
    // the files in its data folder.
    if (edition.IsCurrentEdition()) {
      // A library that cannot be loaded is said, with its reason, instead of an empty list.
      TQorvixLibrary::Instance().Require();
      TTesmaroNovaUtils::ReadKoujiItems(items);
    } else
      items = ClassicKoujiItems(edition.DataFolder());
    return items;
  };
  s.ListBks = [](int32_t koujiId) {
    std::vector<std::unique_ptr<TBksItem>> items;
    TTesmaroNovaUtils::ReadBksItems(koujiId, items);
    return items;
  };
  s.AlbumExists = [](const TTesmaroAppItem& edition, const TKoujiItem& kouji, const TBksItem* bks,
                     const QString& albumName, const QStringList& kaisou) {
    // The current edition asks the bridge, with an empty bookrack name when none is chosen. An
    // older edition loads the bookrack from the construction's data folder; the album name is
    // passed only when kaisou is empty, and any path found means the album exists.
    if (edition.IsCurrentEdition())
      return TTesmaroNovaUtils::AlbumExists(kouji.KoujiId, bks ? bks->Name : QString(), albumName,
                                            kaisou);
    TTesmaroBookShelf shelf(kouji.DataDir);
    shelf.LoadAlbums();
    const std::optional<QString> name =
        kaisou.isEmpty() ? std::optional<QString>(albumName) : std::nullopt;
    return !shelf.FindAlbumPath(name, kaisou).isEmpty();
  };
  // For an older edition the running application is closed before the worker is made, so anything
  // that close throws reaches the caller and no worker is created.
  s.CreateWorker = [](const TTesmaroAppItem& edition) -> TCustomAlbumRegister* {
    if (edition.IsCurrentEdition()) return new TAlbumRegisterNova();
    if (TTesmaroApplications* apps = TesmaroApplications()) apps->CloseSelectedClassic();
    return new TAlbumRegisterClassic();
  };
  s.BootAfterFinish = [](const TTesmaroAppItem& edition, const TKoujiItem& kouji,
                         const TBksItem* bks) {
    // An older edition just starts the selected application again. The current edition opens the
    // bookrack when one with a non-empty ID was used, otherwise the construction.
    if (!edition.IsCurrentEdition()) {
      if (TTesmaroApplications* apps = TesmaroApplications()) apps->BootSelected();
      return;
    }
    if (bks && !bks->ID.isEmpty())
      TTesmaroNovaUtils::BootTesmBookShelf(bks->ID);
    else
      TTesmaroNovaUtils::BootTesmKouji(kouji.KoujiId);
  };
  return s;
}

}  // namespace marlo::albumlink
