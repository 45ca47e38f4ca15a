// Registration of photos in albums (sorting into destinations) and its removal.
#include "projects/photo_registration.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "projects/photo_steps.h"

namespace marlo::projects {

using engine::TAlbum;
using engine::TCatalogItem;
using engine::TCustomFolder;
using engine::TFolderUpdateType;

namespace {

// Member values given by the two ways of registering; the album keeps them without meaning.
constexpr int32_t kManyPhotosMemberValue = -1;
// RegisterPhoto stores this value, while RegisterPhotos stores kManyPhotosMemberValue.
constexpr int32_t kOnePhotoMemberValue = 0;
// Only albums of this type receive a colour from the palette.
constexpr int kDestinationType = 9;

// Guards Ui(), so a reader never sees a half-copied handler pair.
std::mutex& UiLock() {
  static std::mutex lock;
  return lock;
}

TRegistrationUi& Ui() {
  static TRegistrationUi ui;
  return ui;
}

// Types 7, 8 and 9 each have one registration slot per photo; every other album type is tracked
// only by membership.
bool HasSlot(int type) {
  return type >= 7 && type <= 9;
}

TAlbum* SlotAlbum(const TCatalogItem* photo, int type) {
  // A slot that holds a folder which is not a TAlbum counts as empty.
  return dynamic_cast<TAlbum*>(photo->RegistrationAlbum(type));
}

bool Confirm(const QString& text) {
  // The handlers are copied under the lock and called after it is released. A handler that calls
  // SetRegistrationUi therefore does not block on the non-recursive mutex. Without a Confirm
  // handler the answer is Yes.
  const TRegistrationUi ui = RegistrationUi();
  return !ui.Confirm || ui.Confirm(text);
}

// The busy cursor for the length of a scope.
class TBusyCursor {
 public:
  // The copy taken here is also used in the destructor, so Busy(false) goes to the same handler
  // that got Busy(true), even if the UI is replaced in between.
  TBusyCursor() : FUi(RegistrationUi()) {
    if (FUi.Busy) FUi.Busy(true);
  }
  ~TBusyCursor() {
    if (FUi.Busy) FUi.Busy(false);
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  TRegistrationUi FUi;
};

// A destination album shows its colour from its first photo on.
bool GiveColourIfUnset(TAlbum* album) {
  if (album->AlbumType() != kDestinationType) return false;
  if (album->Colour() != engine::kNoFolderColour) return false;
  // This assumes the album has no colour yet; the caller raises futCountsChanged when this returns
  // true.
  album->SetColour(NextFolderColour());
  return true;
}

// Light tints, used in turn; black text stays readable on each of them.
constexpr std::array<uint32_t, 12> kPalette = {
    0xFFD6D6, 0xFFE8C2, 0xFFF7B3, 0xDDF5C4, 0xC8F0DC, 0xC6ECF2,
    0xCADCFF, 0xDCD2FF, 0xF0D0F5, 0xF5D0E0, 0xE6E6C8, 0xD8E4D0,
};
// A plain counter shared by all threads; relaxed order is enough because only its own value
// matters.
std::atomic<unsigned> gNextColour{0};

}  // namespace

void SetRegistrationUi(const TRegistrationUi& ui) {
  std::lock_guard guard(UiLock());
  Ui() = ui;
}

TRegistrationUi RegistrationUi() {
  std::lock_guard guard(UiLock());
  return Ui();
}

QString ChangeRegistrationsText() {
  return QStringLiteral("既に登録先が指定されている画像があります。\r\n登録先を変更しますか？");
}

QString ChangeRegistrationText() {
  return QStringLiteral("既に登録先が指定されています。\r\n登録先を変更しますか？");
}

uint32_t NextFolderColour() {
  // The counter wraps around the 12 tints: the 13th call returns the first tint again.
  return kPalette[gNextColour.fetch_add(1, std::memory_order_relaxed) % kPalette.size()];
}

void ResetFolderColours() {
  gNextColour.store(0, std::memory_order_relaxed);
}

void SetRegistration(TCatalogItem* photo, TAlbum* root, TAlbum* album) {
  if (photo == nullptr || album == nullptr) return;
  const int type = album->AlbumType();
  // Albums without a slot type are left alone here; their membership alone records the photo.
  if (!HasSlot(type)) return;
  photo->SetRegistration(type, album, root);
}

void ClearRegistration(TCatalogItem* photo, int kind) {
  if (photo != nullptr) photo->ClearRegistration(kind);
}

bool ConfirmChangeRegistration(TCustomFolder* album, const std::vector<TCatalogItem*>& photos) {
  auto* target = dynamic_cast<TAlbum*>(album);
  // A non-album target, or a type without a slot, cannot hold a registration elsewhere, so nothing
  // is asked.
  if (target == nullptr) return true;
  const int type = target->AlbumType();
  if (!HasSlot(type)) return true;
  const bool elsewhere = std::any_of(photos.begin(), photos.end(), [&](TCatalogItem* photo) {
    if (photo == nullptr) return false;
    TAlbum* old = SlotAlbum(photo, type);
    return old != nullptr && old != target;
  });
  // One question covers the whole list, however many photos are registered elsewhere.
  return !elsewhere || Confirm(ChangeRegistrationsText());
}

int RegisterPhotos(TAlbum* root, TCustomFolder* target, const std::vector<TCatalogItem*>& photos,
                   bool confirm) {
  auto* album = dynamic_cast<TAlbum*>(target);
  if (album == nullptr || photos.empty()) return kRegisterNothing;
  if (confirm && !ConfirmChangeRegistration(album, photos)) return kRegisterNothing;

  // Destroyed in reverse order, the recorder finishes its undo step first, after every album and
  // colour change below, and the cursor is restored last.
  const TBusyCursor busy;
  const TPhotoStepRecorder step(TPhotoStepKind::pskRegistration, photos, album);
  const int type = album->AlbumType();
  std::vector<TAlbum*> changed;
  bool registered = false, movedAny = false;
  for (TCatalogItem* photo : photos) {
    if (photo == nullptr) continue;
    // For types without a slot, old stays null and membership in album decides whether the photo
    // is already there.
    TAlbum* old = HasSlot(type) ? SlotAlbum(photo, type) : nullptr;
    // Already there: nothing to do (for the types without a slot, membership says so).
    if (old == album || (!HasSlot(type) && album->FindMember(photo) != nullptr)) continue;
    if (old != nullptr) {
      old->RemoveMember(photo);
      ClearRegistration(photo, type);
      // Each old album is listed once, so an album that loses several photos announces itself
      // once.
      if (std::find(changed.begin(), changed.end(), old) == changed.end()) changed.push_back(old);
      movedAny = true;
    }
    album->AddMember(photo, kManyPhotosMemberValue);
    SetRegistration(photo, root, album);
    engine::RaiseCatalogUpdateEvent(photo, engine::cuAlbumChanged);
    registered = true;
  }
  // The target joins the list only when something was registered, so a list of photos already
  // there causes no folder event.
  if (registered && std::find(changed.begin(), changed.end(), album) == changed.end())
    changed.push_back(album);
  for (TAlbum* each : changed) each->DoChanged(TFolderUpdateType::futItemsChanged, 0);
  if (registered && GiveColourIfUnset(album))
    album->DoChanged(TFolderUpdateType::futCountsChanged, 0);
  if (!registered) return kRegisterNothing;
  // Example: three photos, one taken from another album, give kRegisterMoved; three new ones give
  // kRegisterAdded.
  return movedAny ? kRegisterMoved : kRegisterAdded;
}

int RegisterPhoto(TAlbum* root, TCustomFolder* target, TCatalogItem* photo, bool notifyFolder,
                  bool raiseEvent, bool ask) {
  auto* album = dynamic_cast<TAlbum*>(target);
  if (album == nullptr || photo == nullptr) return 0;
  const int type = album->AlbumType();
  TAlbum* old = nullptr;
  if (HasSlot(type)) {
    old = SlotAlbum(photo, type);
    if (old == album) return 0;
    // Without ask, a registration elsewhere is moved without a question.
    if (old != nullptr && ask && !Confirm(ChangeRegistrationText())) return 0;
  }
  const TPhotoStepRecorder step(TPhotoStepKind::pskRegistration, {photo}, album);
  // UnregisterPhoto raises the photo event and the old album's folder event itself, whatever
  // notifyFolder and raiseEvent say.
  if (old != nullptr) UnregisterPhoto(old, photo);
  album->AddMember(photo, kOnePhotoMemberValue);
  SetRegistration(photo, root, album);
  GiveColourIfUnset(album);
  if (raiseEvent) engine::RaiseCatalogUpdateEvent(photo, engine::cuAlbumChanged);
  if (notifyFolder) album->DoChanged(TFolderUpdateType::futItemsChanged, 0);
  return 1;
}

bool UnregisterPhoto(TCustomFolder* album, TCatalogItem* photo) {
  auto* from = dynamic_cast<TAlbum*>(album);
  if (from == nullptr || photo == nullptr) return false;
  const TPhotoStepRecorder step(TPhotoStepKind::pskRegistration, {photo}, from);
  from->RemoveMember(photo);
  const int type = from->AlbumType();
  if (HasSlot(type)) {
    TCustomFolder* slot = photo->RegistrationAlbum(type);
    // A slot that already names another album is kept, so removing a stale member does not erase
    // the photo's current registration.
    if (slot == nullptr || slot == from) ClearRegistration(photo, type);
  }
  engine::RaiseCatalogUpdateEvent(photo, engine::cuAlbumChanged);
  from->DoChanged(TFolderUpdateType::futItemsChanged, 0);
  return true;
}

}  // namespace marlo::projects
