#pragma once

// Sorting a photo means registering its record in an album: for the album types 7, 8 and 9 a
// photo has one registration slot each, so it lies in at most one album of such a type, and
// registering it elsewhere moves the registration. Every operation here runs on the main thread
// (album trees change only there) and never fails on a missing album or photo: it returns 0 or
// false. Photo changes are announced with RaiseCatalogUpdateEvent (code cuAlbumChanged), album
// changes with the album's folder events (futItemsChanged; futCountsChanged for a new colour).

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlo::engine {
class TAlbum;
class TCatalogItem;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::projects {

// Results of RegisterPhotos, used by the callers as the drop effect.
inline constexpr int kRegisterNothing = 0;
inline constexpr int kRegisterAdded = 0x4000;  // photos were registered
inline constexpr int kRegisterMoved = 0x8000;  // ... and at least one left another album

// What registration needs from the user interface. Installed by the UI at start; without a
// handler a question is answered Yes and the busy cursor is not shown.
struct TRegistrationUi {
  // Warning sound, then the Yes/No question with the text; true on Yes.
  std::function<bool(const QString& text)> Confirm;
  // Shows (true) or takes back (false) the busy cursor.
  std::function<void(bool busy)> Busy;
};
void SetRegistrationUi(const TRegistrationUi& ui);
TRegistrationUi RegistrationUi();

// The question texts.
QString ChangeRegistrationsText();  // several photos
QString ChangeRegistrationText();   // one photo

// Registers the photos (in list order; empty entries skipped) in target, an album; root, when
// given, names the top of the registration path kept in each photo. With confirm the user is
// asked first when any photo is registered elsewhere (ConfirmChangeRegistration). A photo
// already in target is left alone. Returns kRegisterNothing, kRegisterAdded, or kRegisterMoved
// when a photo left another album. Each changed album announces itself once; a destination album
// (type 9) without colour gets the next colour of the palette.
int RegisterPhotos(engine::TAlbum* root, engine::TCustomFolder* target,
                   const std::vector<engine::TCatalogItem*>& photos, bool confirm);

// Registers one photo (the send-to panel). For types 7..9 a photo registered elsewhere is
// taken out of that album first, after asking when ask is set. Returns 1 when registered, 0
// when nothing happened (no target or photo, already there, the user said No).
int RegisterPhoto(engine::TAlbum* root, engine::TCustomFolder* target, engine::TCatalogItem* photo,
                  bool notifyFolder, bool raiseEvent, bool ask);

// Takes the photo out of the album and, for types 7..9, clears its registration of that type
// (only when the slot names this album or none: a stale member never erases a registration
// elsewhere). False without album or photo.
bool UnregisterPhoto(engine::TCustomFolder* album, engine::TCatalogItem* photo);

// When a photo of the list is registered, in the album's type, in another album: warning sound
// and the question; true on Yes. True without asking otherwise.
bool ConfirmChangeRegistration(engine::TCustomFolder* album,
                               const std::vector<engine::TCatalogItem*>& photos);

// Puts album into the photo's slot of its type (7..9 only), with the root's name and the path
// from root down to album when root is album or above it.
void SetRegistration(engine::TCatalogItem* photo, engine::TAlbum* root, engine::TAlbum* album);
// Empties the slot of kind and resets the photo's copy state (copied flag, copied-file name,
// retake request, the first three marker values, the registration flag).
void ClearRegistration(engine::TCatalogItem* photo, int kind);

// The colours given to destination albums in turn, as 0xRRGGBB: light tints under which the
// destination tree writes black text.
uint32_t NextFolderColour();
// Starts the palette over (tests, a new engine).
void ResetFolderColours();

}  // namespace marlo::projects
