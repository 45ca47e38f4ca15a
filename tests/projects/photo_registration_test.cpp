/*
 * Tests registering photos into destination albums: filling a photo's registration slot, moving it
 * from another album after a confirmation, unregistering, and the events and folder colours this
 * produces. The fixture builds a tree of albums that report folder events to TFolderEvents, plus a
 * plain album and ten present photos in a shown folder. The UI callbacks are scripted: Confirm
 * records each question and answers with FAnswerYes, Busy records each busy flag. Photo events are
 * gathered by TPhotoEvents and checked with ExpectPhotoEvents, which waits for delivery and also
 * checks that every code is cuAlbumChanged.
 */
#include "projects/photo_registration.h"

#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"

namespace marlo::projects {
namespace {

using engine::TAlbum;
using engine::TCatalogItem;
using engine::TCustomFolder;
using engine::TFolderUpdateType;

// Folder events of the albums, counted per album and code.
struct TFolderEvents {
  // Keyed by album and event type, so each album's events of one kind are counted separately.
  std::map<std::pair<TCustomFolder*, TFolderUpdateType>, int> Counts;
  // The context is the TFolderEvents given in Handler; operator[] starts a new pair at zero. The
  // last argument is ignored.
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
    ++static_cast<TFolderEvents*>(context)->Counts[{folder, code}];
  }
  engine::TFolderChangeHandler Handler() { return {&Proc, this}; }
  // Looks the pair up with find, so asking never inserts an entry; an unseen pair counts as 0.
  int Of(TCustomFolder* folder, TFolderUpdateType code) const {
    auto it = Counts.find({folder, code});
    return it == Counts.end() ? 0 : it->second;
  }
  int Total() const {
    int n = 0;
    for (const auto& [key, count] : Counts) n += count;
    return n;
  }
};

// Photo update events as the views receive them.
struct TPhotoEvents {
  // Guards Received for OnUpdate and Count.
  std::mutex Lock;
  std::vector<std::pair<TCatalogItem*, uint8_t>> Received;
  void OnUpdate(TCatalogItem* item, uint8_t code) {
    std::lock_guard guard(Lock);
    Received.emplace_back(item, code);
  }
  size_t Count() {
    std::lock_guard guard(Lock);
    return Received.size();
  }
};

// A project's destination tree (仕分先 > 工事A > D1, D2 and D1 > D1a), a plain album, and a
// folder of shown photos, with the user's answers scripted.
class PhotoRegistrationTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::CreateCatalogUpdateMaster();
    // Unregistration in TearDown passes a handler built the same way by Handler().
    engine::RegisterCatalogUpdateEvent(&FPhotoEvents, true, Handler());
    // The trailing 9 matches the slot that RegistrationAlbum(9) reads back; the plain album's 0
    // gives it no registration slot, as the membership test shows.
    FRoot = new TAlbum(nullptr, FEvents.Handler(), QStringLiteral("仕分先"), QString(), 9);
    FProject = new TAlbum(FRoot, FEvents.Handler(), QStringLiteral("工事A"), QString(), 9);
    FD1 = new TAlbum(FProject, FEvents.Handler(), QStringLiteral("D1"), QString(), 9);
    // D1a sits two levels below the project, so its registration path has three parts.
    FD1a = new TAlbum(FD1, FEvents.Handler(), QStringLiteral("D1a"), QString(), 9);
    FD2 = new TAlbum(FProject, FEvents.Handler(), QStringLiteral("D2"), QString(), 9);
    FPlain = new TAlbum(nullptr, FEvents.Handler(), QStringLiteral("アルバム"), QString(), 0);
    FFolder.SetDisplayState(1);
    // Ten photos P0.JPG to P9.JPG, each marked present.
    for (int i = 0; i < 10; ++i) {
      bool created = false;
      TCatalogItem* photo = FFolder.FindOrCreateItem(QStringLiteral("P%1.JPG").arg(i), created);
      photo->SetPresence(engine::psPresent);
      FPhotos.push_back(photo);
    }
    TRegistrationUi ui;
    // Answers with FAnswerYes at call time, so a test can flip the answer between calls.
    ui.Confirm = [this](const QString& text) {
      FQuestions.push_back(text);
      return FAnswerYes;
    };
    ui.Busy = [this](bool busy) { FBusy.push_back(busy); };
    SetRegistrationUi(ui);
    // Resets the palette so each test's first colour is the same, then clears the folder events
    // the setup may have raised.
    ResetFolderColours();
    FEvents.Counts.clear();
  }
  void TearDown() override {
    // The UI callbacks are cleared first, so none can reach the fixture while it is torn down.
    SetRegistrationUi({});
    engine::UnRegisterCatalogUpdateEvent(&FPhotoEvents, Handler());
    // Delivery stops before the albums and photos are deleted; only FRoot and FPlain are deleted,
    // the other albums being built under FRoot.
    engine::StopCatalogUpdateDelivery();
    delete FRoot;
    delete FPlain;
  }
  engine::TCatalogUpdateHandler Handler() {
    return engine::MakeCatalogUpdateHandler<&TPhotoEvents::OnUpdate>(&FPhotoEvents);
  }
  // Waits for the photo events raised so far (they are delivered every 100 ms).
  void ExpectPhotoEvents(size_t count) {
    // After the count is reached, a further 250 ms lets any extra event arrive so that the exact
    // count below can catch it.
    EXPECT_TRUE(test::PumpUntil([&] { return FPhotoEvents.Count() >= count; }));
    test::PumpFor(250);
    EXPECT_EQ(FPhotoEvents.Count(), count);
    for (const auto& [item, code] : FPhotoEvents.Received) EXPECT_EQ(code, engine::cuAlbumChanged);
  }
  // A photo sorted into D2 earlier, with the copy state that sorting leaves.
  void SortedEarlier(TCatalogItem* photo) {
    // Registers without confirmation, then sets the copy state, flags and markers 10 to 13 so the
    // move tests can see which of them get reset.
    ASSERT_EQ(RegisterPhotos(FRoot, FD2, {photo}, false), kRegisterAdded);
    photo->SetIsCopied(true);
    photo->SetCopiedName(QStringLiteral("0001.JPG"));
    photo->SetRegistrationFlag(true);
    photo->SetRetakeRequest(true);
    for (int i = 0; i < 4; ++i) photo->SetMarkerValue(i, 10 + i);
    // Waits for the registration event, then clears every log so the test sees only its own
    // effects.
    ExpectPhotoEvents(1);
    FPhotoEvents.Received.clear();
    FEvents.Counts.clear();
    FBusy.clear();
  }

  TFolderEvents FEvents;
  TPhotoEvents FPhotoEvents;
  TAlbum *FRoot = nullptr, *FProject = nullptr, *FD1 = nullptr, *FD1a = nullptr, *FD2 = nullptr,
         *FPlain = nullptr;
  engine::TFolder FFolder{QStringLiteral("/photos")};
  std::vector<TCatalogItem*> FPhotos;
  std::vector<QString> FQuestions;
  std::vector<bool> FBusy;
  bool FAnswerYes = true;
};

TEST_F(PhotoRegistrationTest, RegisteringFillsTheSlotsNotifiesOnceAndColoursTheDestination) {
  // The null entry is skipped, so three photos are registered.
  std::vector<TCatalogItem*> photos = {FPhotos[0], nullptr, FPhotos[1], FPhotos[2]};
  EXPECT_EQ(RegisterPhotos(FProject, FD1a, photos, true), kRegisterAdded);
  // Confirmation is on, but nobody is asked because none of the photos is registered elsewhere.
  EXPECT_TRUE(FQuestions.empty());
  // Busy is shown once for the whole batch and then cleared.
  EXPECT_EQ(FBusy, (std::vector<bool>{true, false}));
  for (int i = 0; i < 3; ++i) {
    TCatalogItem* photo = FPhotos[i];
    ASSERT_NE(FD1a->FindMember(photo), nullptr);
    // Batch registration gives each member the value -1; single registration gives 0.
    EXPECT_EQ(FD1a->FindMember(photo)->Value, -1);
    EXPECT_EQ(photo->RegistrationAlbum(9), FD1a);
    // The name is that of the given root, and the path runs from the root down to the target.
    EXPECT_EQ(photo->RegistrationName(9), QStringLiteral("工事A"));
    EXPECT_EQ(photo->RegistrationPath(9), QStringLiteral("工事A\\D1\\D1a"));
  }
  // One event of each kind for the whole batch, and none on any other album.
  EXPECT_EQ(FEvents.Of(FD1a, TFolderUpdateType::futItemsChanged), 1);
  EXPECT_EQ(FEvents.Of(FD1a, TFolderUpdateType::futCountsChanged), 1);
  EXPECT_EQ(FEvents.Total(), 2);
  const uint32_t colour = FD1a->Colour();
  EXPECT_NE(colour, engine::kNoFolderColour);
  ExpectPhotoEvents(3);

  // A root that is not above the album leaves the texts empty; the slot still names it.
  EXPECT_EQ(RegisterPhotos(FD2, FD1, {FPhotos[3]}, false), kRegisterAdded);
  EXPECT_EQ(FPhotos[3]->RegistrationAlbum(9), FD1);
  EXPECT_TRUE(FPhotos[3]->RegistrationPath(9).isEmpty());
  EXPECT_NE(FD1->Colour(), colour);  // the next colour of the palette

  // Nothing to do: the target is no album, the list is empty.
  EXPECT_EQ(RegisterPhotos(FProject, &FFolder, FPhotos, true), kRegisterNothing);
  EXPECT_EQ(RegisterPhotos(FProject, FD1, {}, true), kRegisterNothing);
  EXPECT_EQ(RegisterPhotos(FProject, nullptr, FPhotos, true), kRegisterNothing);
}

TEST_F(PhotoRegistrationTest, DroppingOnTheAlbumTheyAreInChangesNothing) {
  ASSERT_EQ(RegisterPhotos(FProject, FD1, FPhotos, true), kRegisterAdded);
  ExpectPhotoEvents(10);
  FPhotoEvents.Received.clear();
  FEvents.Counts.clear();
  FBusy.clear();

  // All ten photos are already in FD1, so there is no question, no folder event and no photo
  // event.
  EXPECT_EQ(RegisterPhotos(FProject, FD1, FPhotos, true), kRegisterNothing);
  EXPECT_TRUE(FQuestions.empty());
  EXPECT_EQ(FEvents.Total(), 0);
  ExpectPhotoEvents(0);
  // Albums without a registration slot know the photos by membership.
  EXPECT_EQ(RegisterPhotos(nullptr, FPlain, {FPhotos[0]}, true), kRegisterAdded);
  EXPECT_EQ(FPhotos[0]->RegistrationAlbum(9), FD1);
  // Adding the same photo again does nothing, and the album keeps one member.
  EXPECT_EQ(RegisterPhotos(nullptr, FPlain, {FPhotos[0]}, true), kRegisterNothing);
  EXPECT_EQ(FPlain->ItemCount(), 1);
}

TEST_F(PhotoRegistrationTest, MovingARegistrationAsksOnceAndResetsTheCopyState) {
  SortedEarlier(FPhotos[1]);
  const std::vector<TCatalogItem*> drop = {FPhotos[0], FPhotos[1], FPhotos[2]};

  // A refusal drops the whole batch, the two photos not registered elsewhere included: FD1 stays
  // empty and busy is never shown.
  FAnswerYes = false;
  EXPECT_EQ(RegisterPhotos(FProject, FD1, drop, true), kRegisterNothing);
  // One question for the batch, in the plural text, although only one photo is registered
  // elsewhere.
  EXPECT_EQ(FQuestions, (std::vector<QString>{ChangeRegistrationsText()}));
  EXPECT_EQ(FPhotos[1]->RegistrationAlbum(9), FD2);
  EXPECT_EQ(FD1->ItemCount(), 0);
  EXPECT_EQ(FEvents.Total(), 0);
  EXPECT_TRUE(FBusy.empty());

  FAnswerYes = true;
  FQuestions.clear();
  // Any photo taken from another album makes the result kRegisterMoved.
  EXPECT_EQ(RegisterPhotos(FProject, FD1, drop, true), kRegisterMoved);
  EXPECT_EQ(FQuestions.size(), 1u);
  EXPECT_EQ(FD2->FindMember(FPhotos[1]), nullptr);
  EXPECT_EQ(FD1->ItemCount(), 3);
  EXPECT_EQ(FPhotos[1]->RegistrationAlbum(9), FD1);
  EXPECT_EQ(FPhotos[1]->RegistrationPath(9), QStringLiteral("工事A\\D1"));
  // A move clears the copied flag and name, the registration flag, the retake request and markers
  // 0 to 2; marker 3 keeps its 13.
  EXPECT_FALSE(FPhotos[1]->IsCopied());
  EXPECT_TRUE(FPhotos[1]->CopiedName().isEmpty());
  EXPECT_FALSE(FPhotos[1]->RegistrationFlag());
  EXPECT_FALSE(FPhotos[1]->RetakeRequest());
  EXPECT_EQ(FPhotos[1]->MarkerValue(0), 0);
  EXPECT_EQ(FPhotos[1]->MarkerValue(2), 0);
  EXPECT_EQ(FPhotos[1]->MarkerValue(3), 13);  // the fourth keeps its value
  // One items event on the album left and one on the album joined.
  EXPECT_EQ(FEvents.Of(FD2, TFolderUpdateType::futItemsChanged), 1);
  EXPECT_EQ(FEvents.Of(FD1, TFolderUpdateType::futItemsChanged), 1);
  // Three events for three photos: in a batch the moved photo announces once, whereas the
  // single-photo move below raises two.
  ExpectPhotoEvents(3);

  // Without confirm nobody is asked.
  FQuestions.clear();
  // With confirmation off the move happens without a question.
  EXPECT_EQ(RegisterPhotos(FProject, FD2, drop, false), kRegisterMoved);
  EXPECT_TRUE(FQuestions.empty());
}

TEST_F(PhotoRegistrationTest, OnePhotoAtATimeAsksWhenAskedAndUnregisters) {
  TCatalogItem* photo = FPhotos[4];
  SortedEarlier(photo);
  // Clears D1's colour so the test can see the single registration colour it.
  FD1->SetColour(engine::kNoFolderColour);

  FAnswerYes = false;
  // A refusal returns 0 and asks the singular text; the photo stays in D2.
  EXPECT_EQ(RegisterPhoto(FProject, FD1, photo, true, true, true), 0);
  EXPECT_EQ(FQuestions, (std::vector<QString>{ChangeRegistrationText()}));
  EXPECT_EQ(photo->RegistrationAlbum(9), FD2);
  // Returns 0 when the photo is already in the target, the photo is null or the target is no
  // album.
  EXPECT_EQ(RegisterPhoto(FProject, FD2, photo, true, true, true), 0);  // already there
  EXPECT_EQ(RegisterPhoto(FProject, FD2, nullptr, true, true, true), 0);
  EXPECT_EQ(RegisterPhoto(FProject, &FFolder, photo, true, true, true), 0);

  FAnswerYes = true;
  EXPECT_EQ(RegisterPhoto(FProject, FD1, photo, true, true, true), 1);
  // Single registration gives the member the value 0.
  EXPECT_EQ(FD1->FindMember(photo)->Value, 0);
  EXPECT_EQ(FD2->FindMember(photo), nullptr);
  EXPECT_EQ(photo->RegistrationPath(9), QStringLiteral("工事A\\D1"));
  EXPECT_FALSE(photo->IsCopied());
  EXPECT_EQ(FEvents.Of(FD2, TFolderUpdateType::futItemsChanged), 1);  // by the unregistration
  EXPECT_EQ(FEvents.Of(FD1, TFolderUpdateType::futItemsChanged), 1);
  // The colour is set without a counts event.
  EXPECT_EQ(FEvents.Of(FD1, TFolderUpdateType::futCountsChanged), 0);  // coloured quietly
  EXPECT_NE(FD1->Colour(), engine::kNoFolderColour);
  ExpectPhotoEvents(2);  // one from leaving D2, one from joining D1

  // Quiet: neither the folder event nor the photo event.
  FEvents.Counts.clear();
  FPhotoEvents.Received.clear();
  // With all three flags false there is no items event on D2 and no event for joining it, but the
  // unregistration from D1 still raises one.
  EXPECT_EQ(RegisterPhoto(FProject, FD2, photo, false, false, false), 1);
  EXPECT_EQ(FEvents.Of(FD2, TFolderUpdateType::futItemsChanged), 0);
  ExpectPhotoEvents(1);  // the unregistration from D1 still announces itself

  FPhotoEvents.Received.clear();
  // Removes the member and clears the slot that names this album.
  EXPECT_TRUE(UnregisterPhoto(FD2, photo));
  EXPECT_EQ(photo->RegistrationAlbum(9), nullptr);
  EXPECT_EQ(FD2->ItemCount(), 0);
  // False for a null album, a null photo or a target that is not an album.
  EXPECT_FALSE(UnregisterPhoto(nullptr, photo));
  EXPECT_FALSE(UnregisterPhoto(FD2, nullptr));
  EXPECT_FALSE(UnregisterPhoto(&FFolder, photo));
  ExpectPhotoEvents(1);
}

TEST_F(PhotoRegistrationTest, AStaleMemberNeverErasesARegistrationElsewhere) {
  TCatalogItem* photo = FPhotos[5];
  ASSERT_EQ(RegisterPhotos(FProject, FD1, {photo}, false), kRegisterAdded);
  // AddMember adds membership only, so FD2 holds the photo while slot 9 still names FD1.
  FD2->AddMember(photo, 0);  // a member whose slot names another album
  // The stale membership is removed, and since the slot names FD1 it is left alone.
  EXPECT_TRUE(UnregisterPhoto(FD2, photo));
  EXPECT_EQ(FD2->FindMember(photo), nullptr);
  EXPECT_EQ(photo->RegistrationAlbum(9), FD1);
  EXPECT_EQ(photo->RegistrationPath(9), QStringLiteral("工事A\\D1"));

  // SetRegistration and ClearRegistration keep to the slot types.
  SetRegistration(photo, FPlain, FPlain);
  EXPECT_EQ(photo->RegistrationAlbum(9), FD1);
  ClearRegistration(photo, 9);
  EXPECT_EQ(photo->RegistrationAlbum(9), nullptr);
  EXPECT_TRUE(photo->RegistrationName(9).isEmpty());
  // Calls with a null photo do nothing.
  ClearRegistration(nullptr, 9);
  SetRegistration(nullptr, FProject, FD1);
  ExpectPhotoEvents(2);
}

}  // namespace
}  // namespace marlo::projects
