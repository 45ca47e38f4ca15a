/*
 * Fills the main window's hook functions with lambdas that reach the album application list and
 * the album and update windows, and starts and frees that list. The window lambdas capture the
 * form by pointer as their owner. Those that use the list look it up on every call and treat its
 * absence as no application, an empty name or a count of zero.
 */
#include "ui/main/main_form_links.h"

#include "albumlink/tesmaro_applications.h"
#include "albumlink/tesmaro_classic_control.h"
#include "albumlink/tesmaro_nova_utils.h"
#include "ui/albumlink/export_tesmaro_form2.h"
#include "ui/main/marlo_main_form.h"
#include "ui/update/update_ui.h"

namespace marlo::ui {

void ConnectAlbumLinkAndUpdate(TMarloMainForm& form) {
  TMarloMainForm* owner = &form;
  form.OnBootAlbumApplication = [] {
    if (albumlink::TTesmaroApplications* apps = albumlink::TesmaroApplications())
      apps->BootSelected();
  };
  form.OnSelectAlbumApplication = [owner] { TSelectTesmaroForm::Execute(owner); };
  form.OnCreateAlbum = [owner](engine::TCustomFolder* root, engine::TCustomFolder* folder,
                               uint8_t sortKey, bool ascending) {
    TExportTesmaroForm2::Execute(owner, root, folder, sortKey, ascending);
  };
  form.OnCheckUpdate = [owner] { return RunManualUpdateCheck(owner); };
  form.AlbumApplicationName = [] {
    albumlink::TTesmaroApplications* apps = albumlink::TesmaroApplications();
    const albumlink::TTesmaroAppItemPtr selected = apps ? apps->Selected() : nullptr;
    return selected ? selected->DisplayName() : QString();
  };
  form.AlbumApplicationCount = [] {
    albumlink::TTesmaroApplications* apps = albumlink::TesmaroApplications();
    return apps ? apps->Count() : 0;
  };
}

// The bridge utilities and the classic window control are set up before the application list is
// created.
void StartAlbumLink() {
  albumlink::TTesmaroNovaUtils::Initialize();
  albumlink::InstallClassicWindowControl();
  albumlink::CreateTesmaroApplications();
}

void StopAlbumLink() {
  albumlink::FreeTesmaroApplications();
}

}  // namespace marlo::ui
