/*
 * Implements the configuration store. It keeps file paths under the local application-data folder.
 * Engine settings each sit behind their own shared mutex and notify subscribers when they change.
 * View settings and the three name lists share one view lock. Setters mark their value's bit in
 * the known bitset, and SaveToRegistry writes only values whose bit is set. LoadFromRegistry runs
 * a TLoader through the engine settings, the view settings and the list subkeys, keeps the first
 * registry error and raises it only after every value was tried.
 */
#include "core/config_item.h"

#include <cstring>
#include <exception>
#include <type_traits>

#include "core/errors.h"
#include "platform/registry.h"
#include "platform/special_folders.h"

namespace marlo::core {

namespace {

const QString kVendorKey = QStringLiteral("Dunmarsh");
const QString kApplicationKey = QStringLiteral("marlo");

// Base registry path; FRegistryKey appends \Config to it, while GetSamplePhoto opens it directly
// under the local-machine root.
QString MachineKey() {
  return QStringLiteral("SOFTWARE\\") + kVendorKey + QLatin1Char('\\') + kApplicationKey;
}

// Adds a slash only when missing, so joins never double it; an empty path becomes "/".
QString WithSlash(QString path) {
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path;
}

// Reads a raw value into `out` only when it holds exactly `size` bytes; a value of another kind
// raises, as the registry does.
template <typename T>
bool ReadRaw(platform::TRegistry& reg, const QString& name, T& out) {
  if (!reg.ValueExists(name)) return false;
  const QByteArray data = reg.ReadBinary(name);
  // Exact size is required: a uint16_t target needs 2 bytes, so a 4-byte value returns false,
  // `out` keeps its old value and the loader marks the value unknown.
  if (data.size() != static_cast<int>(sizeof(T))) return false;
  std::memcpy(&out, data.constData(), sizeof(T));
  return true;
}

// Writes sizeof(T) raw bytes (1 for the byte settings, 2 for InfoTypes, 44 for TWindowPlacement),
// the sizes ReadRaw later demands.
template <typename T>
void WriteRaw(platform::TRegistry& reg, const QString& name, const T& value) {
  reg.WriteBinaryData(name, &value, sizeof(T));
}

// The copy is made while the shared lock is held, so concurrent readers proceed together and only
// a writer holding the unique lock excludes them.
template <typename T, typename Lock>
T ReadLocked(Lock& lock, const T& field) {
  std::shared_lock guard(lock);
  return field;
}

// The number of each stored value in what the store knows; a name list is one value.
enum TValueNumber : int {
  // Declaration order fixes each value's bit in TKnown: the first nine take 0 to 8, the X-macro
  // inserts the twenty view settings as 9 to 28, the lists take 29 to 31, and cvValueCount is 32.
  cvImageTypes,
  cvSortType,
  cvSortUp,
  cvSortType2,
  cvSortUp2,
  cvCatalogSize,
  cvInfoTypes,
  cvMakeCatalogOptions,
  cvWindowPlacement,
#define MARLO_VALUE_NUMBER(Type, Name) cv##Name,
  MARLO_CONFIG_VIEW_SETTINGS(MARLO_VALUE_NUMBER)
#undef MARLO_VALUE_NUMBER
      cvUsers,
  cvPhotographers,
  cvServers,
  cvValueCount
};

}  // namespace

// One run of LoadFromRegistry: reads value after value, notes what the store now knows and keeps
// the first error for the end.
class TNorkaConfigItem::TLoader {
 public:
  explicit TLoader(TNorkaConfigItem& owner) : FOwner(owner) {}

  // The settings key, or null when it does not exist (every value is then missing).
  platform::TRegistry* Reg = nullptr;

  // A missing value is known (the present value stays); a stored one is known when `take`
  // took it. take(reg, name) returns false for a value it refuses.
  template <typename F>
  void Value(int number, const char* name, F&& take) {
    // Starting as known means a missing value or a missing key marks it known, so its present
    // value, such as a default, is written on the next save.
    bool known = true;
    try {
      const QString n = QString::fromLatin1(name);
      if (Reg && Reg->ValueExists(n)) known = take(*Reg, n);
    } catch (const ENorkaException&) {
      // Only the library's exception type is caught here; the error is kept and the loop goes on
      // with the next value.
      Note(std::current_exception());
      known = false;
    }
    // Runs after take, so it overrides the bit that a setter called inside take has just set to
    // true.
    FOwner.SetKnown(number, known);
  }
  void Note(std::exception_ptr error) {
    // Later errors are dropped; only the first reaches RaiseFirst.
    if (!FFirst) FFirst = std::move(error);
  }
  void RaiseFirst() {
    // Called after all values are tried, so one bad value does not keep the others from loading.
    if (FFirst) std::rethrow_exception(FFirst);
  }

 private:
  TNorkaConfigItem& FOwner;
  std::exception_ptr FFirst;
};

// With 32 values numbered, the assertion holds with room for 32 more.
static_assert(cvValueCount <= 64, "TKnown holds one bit per value");

// Reached only through FView and guarded by FViewLock. Members without an entry in SetDefaults
// keep these member defaults until loaded or set.
struct TNorkaConfigItem::TViewSettings {
  TWindowPlacement WindowPlacement;
  uint8_t CatalogSize2 = 0;
  QStringList Users, Photographers, Servers;
  int32_t TargetPanelW = 0, ToolPanelW = 0;
  double LastViewDate = 0;
  bool NotShowCopiedFile = false, PreviewShow = false;
  int32_t PreviewSize = 0;
  bool ShowFileInfo = false, ConfirmCopy = false, NeedFullExpand = false;
  int32_t UseTesmaroVersion = 0;
  uint8_t UseTesmaroEdition = 0;
  QString LastShowWizardVersion;
  double LastSHowWizardDateTime = 0;
  QString GuideName;
  bool GuideMovieFirst = false;
  int32_t GuideMovieLeft = 0, GuideMovieTop = 0;
  bool GuideUse = false;
  bool SampleKoujiInported = false;
};

// SetDefaults runs last, after FView exists. The base folder ends in a slash, so Data, Folders and
// XML become its subfolders without a trailing slash.
TNorkaConfigItem::TNorkaConfigItem() : FView(std::make_unique<TViewSettings>()) {
  FRegistryKey = MachineKey() + QStringLiteral("\\Config");
  const QString base =
      WithSlash(WithSlash(platform::GetSpecialFolderPath(platform::CSIDL_LOCAL_APPDATA)) +
                kVendorKey + QLatin1Char('/') + kApplicationKey);
  FDataFolder = base + QStringLiteral("Data");
  FFoldersFolder = base + QStringLiteral("Folders");
  FXMLFolder = base + QStringLiteral("XML");
  SetDefaults();
}

TNorkaConfigItem::~TNorkaConfigItem() = default;

void TNorkaConfigItem::SetDefaults() {
  // The setters below count as settings; the defaults do not, so what is known stays.
  const TKnown known = Known();
  // Engine values go through their setters, so subscribers hear of each that changes. View values
  // are written directly under the view lock and notify nobody. View values not named here keep
  // their present values.
  SetImageTypes(2);
  {
    std::unique_lock guard(FViewLock);
    FView->TargetPanelW = 280;
    FView->ToolPanelW = 350;
    FView->PreviewShow = true;
    FView->PreviewSize = 132;
    FView->ShowFileInfo = true;
    FView->ConfirmCopy = false;
    FView->NeedFullExpand = false;
    FView->GuideName = QStringLiteral("mirelune");
    FView->GuideMovieFirst = true;
    FView->GuideUse = true;
  }
  SetSortType(2);
  SetSortUp(true);
  SetSortType2(2);
  SetSortUp2(true);
  SetCatalogSize(80);
  SetInfoTypes(3);
  SetMakeCatalogOptions(5);
  // The whole bitset is restored in one step, undoing the bits the setters above switched on.
  std::lock_guard guard(FKnownLock);
  FKnown = known;
}

// `value` is a value number; std::bitset::set throws std::out_of_range for 64 or more.
void TNorkaConfigItem::SetKnown(int value, bool known) {
  std::lock_guard guard(FKnownLock);
  FKnown.set(static_cast<size_t>(value), known);
}

// Returns a copy, so callers test bits without holding FKnownLock.
TNorkaConfigItem::TKnown TNorkaConfigItem::Known() const {
  std::lock_guard guard(FKnownLock);
  return FKnown;
}

// ---- folders and files ----

QString TNorkaConfigItem::GetDataFolder() const {
  return ReadLocked(FPathsLock, FDataFolder);
}
QString TNorkaConfigItem::GetFoldersFolder() const {
  return ReadLocked(FPathsLock, FFoldersFolder);
}
QString TNorkaConfigItem::GetXMLFolder() const {
  return ReadLocked(FPathsLock, FXMLFolder);
}
// Each name uses a fresh copy of the data folder, which has no trailing slash, so ".../Data"
// becomes ".../Data/NorkaData.tdb".
QString TNorkaConfigItem::GetDataFileName() const {
  return WithSlash(GetDataFolder()) + QStringLiteral("NorkaData.tdb");
}
QString TNorkaConfigItem::GetGroupFileName() const {
  return WithSlash(GetDataFolder()) + QStringLiteral("NorkaGroup.tdb");
}
QString TNorkaConfigItem::GetHistoryFileName() const {
  return WithSlash(GetDataFolder()) + QStringLiteral("NorkaHistory.tdb");
}
QString TNorkaConfigItem::GetSubDataFileName() const {
  return WithSlash(GetDataFolder()) + QStringLiteral("NorkaSubData.tdb");
}

// Reads the machine-wide key, not the settings key; a missing key and a failing read both return
// an empty string.
QString TNorkaConfigItem::GetSamplePhoto() const {
  platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
  if (!reg.OpenKeyReadOnly(MachineKey())) return QString();
  try {
    return reg.ReadString(QStringLiteral("SamplePhoto"));
  } catch (const ENorkaException&) {
    return QString();
  }
}

// ---- engine settings ----

#define MARLO_ENGINE_SETTING(Type, Name, Field, Lock, Change) \
  Type TNorkaConfigItem::Name() const {                       \
    return ReadLocked(Lock, Field);                           \
  }                                                           \
  void TNorkaConfigItem::Set##Name(Type value) {              \
    SetKnown(cv##Name, true);                                 \
    if (Name() == value) return;                              \
    {                                                         \
      std::unique_lock guard(Lock);                           \
      Field = value;                                          \
    }                                                         \
    NotifyChanged(TConfigChangeType::Change);                 \
  }
// Each setter marks its value known even when nothing changes, then returns early on equality, so
// subscribers hear only real changes. Notification runs after the field lock is released, so a
// callback can read the setting. The four sort fields share FSortLock and ctSortType, so changing
// any of them reports ctSortType.
MARLO_ENGINE_SETTING(uint8_t, ImageTypes, FImageTypes, FImageTypesLock, ctImageTypes)
MARLO_ENGINE_SETTING(uint8_t, SortType, FSortType, FSortLock, ctSortType)
MARLO_ENGINE_SETTING(bool, SortUp, FSortUp, FSortLock, ctSortType)
MARLO_ENGINE_SETTING(uint8_t, SortType2, FSortType2, FSortLock, ctSortType)
MARLO_ENGINE_SETTING(bool, SortUp2, FSortUp2, FSortLock, ctSortType)
MARLO_ENGINE_SETTING(int32_t, CatalogSize, FCatalogSize, FCatalogSizeLock, ctCatalogSize)
MARLO_ENGINE_SETTING(uint16_t, InfoTypes, FInfoTypes, FInfoTypesLock, ctInfoTypes)
MARLO_ENGINE_SETTING(uint8_t, MakeCatalogOptions, FMakeCatalogOptions, FMakeCatalogOptionsLock,
                     ctMakeCatalogOptions)
#undef MARLO_ENGINE_SETTING

// ---- view settings ----

TWindowPlacement TNorkaConfigItem::GetWindowPlacement() const {
  std::shared_lock guard(FViewLock);
  return FView->WindowPlacement;
}

void TNorkaConfigItem::SetWindowPlacement(const TWindowPlacement& value) {
  std::unique_lock guard(FViewLock);
  FView->WindowPlacement = value;
  // FKnownLock is taken inside FViewLock here, matching the order the header's note on FKnownLock
  // requires.
  SetKnown(cvWindowPlacement, true);
}

// Getters copy FView->Name under the shared view lock. Setters overwrite it and mark it known,
// with no comparison and no notification.
#define MARLO_VIEW_SETTING(Type, Name)           \
  Type TNorkaConfigItem::Name() const {          \
    return ReadLocked(FViewLock, FView->Name);   \
  }                                              \
  void TNorkaConfigItem::Set##Name(Type value) { \
    std::unique_lock guard(FViewLock);           \
    FView->Name = value;                         \
    SetKnown(cv##Name, true);                    \
  }
MARLO_CONFIG_VIEW_SETTINGS(MARLO_VIEW_SETTING)
#undef MARLO_VIEW_SETTING

// ---- name lists ----

bool TNorkaConfigItem::MoveToFront(QStringList& list, const QString& name) {
  // An empty name leaves the list and its known bit alone. Example: [b, a, c, a] with a becomes
  // [a, b, c], because every copy is removed before the name is inserted at the front.
  if (name.isEmpty()) return false;
  list.removeAll(name);  // exact, case-sensitive
  list.insert(0, name);
  return true;
}

void TNorkaConfigItem::AddUser(const QString& name) {
  std::unique_lock guard(FViewLock);
  if (MoveToFront(FView->Users, name)) SetKnown(cvUsers, true);
}

void TNorkaConfigItem::AddPhotographer(const QString& name) {
  std::unique_lock guard(FViewLock);
  if (MoveToFront(FView->Photographers, name)) SetKnown(cvPhotographers, true);
}

QString TNorkaConfigItem::GetLastUser() const {
  std::shared_lock guard(FViewLock);
  // QList::value(0) gives an empty string when the list is empty.
  return FView->Users.value(0);
}

QString TNorkaConfigItem::GetLastPhotographer() const {
  std::shared_lock guard(FViewLock);
  return FView->Photographers.value(0);
}

// The caller receives a copy, which stays usable after the lock is released.
void TNorkaConfigItem::GetUsers(QStringList& out) const {
  std::shared_lock guard(FViewLock);
  out = FView->Users;
}

void TNorkaConfigItem::GetPhotographers(QStringList& out) const {
  std::shared_lock guard(FViewLock);
  out = FView->Photographers;
}

void TNorkaConfigItem::GetServers(QStringList& out) const {
  std::shared_lock guard(FViewLock);
  out = FView->Servers;
}

void TNorkaConfigItem::SetServers(const QStringList& servers) {
  std::unique_lock guard(FViewLock);
  FView->Servers = servers;
  SetKnown(cvServers, true);
}

void TNorkaConfigItem::ReplaceServer(const QString& oldName, const QString& newName) {
  // An empty old name or no change does nothing. An empty new name removes every match instead of
  // renaming it. The backward walk keeps indices valid after removeAt, so [x, y, x] with x and an
  // empty name becomes [y]. The known bit is set only when something matched.
  if (oldName == newName || oldName.isEmpty()) return;
  std::unique_lock guard(FViewLock);
  QStringList& servers = FView->Servers;
  for (int i = servers.size() - 1; i >= 0; --i) {
    if (servers[i] != oldName) continue;
    if (newName.isEmpty())
      servers.removeAt(i);
    else
      servers[i] = newName;
    SetKnown(cvServers, true);
  }
}

// ---- change notification ----

int TNorkaConfigItem::AddChangedEvent(TConfigChangedEvent callback, const QString& owner) {
  std::lock_guard guard(FSubscriberLock);
  // Handles start at 1 and only increase, so a removed handle is not handed out again. push_back
  // puts the newest subscriber last, where NotifyChanged starts.
  const int handle = FNextHandle++;
  FSubscribers.push_back({handle, std::move(callback), owner});
  return handle;
}

void TNorkaConfigItem::RemoveChangedEvent(int handle) {
  std::lock_guard guard(FSubscriberLock);
  // A handle that is not present removes nothing.
  std::erase_if(FSubscribers, [handle](const auto& s) { return s.Handle == handle; });
}

int TNorkaConfigItem::ChangedEventCount() const {
  std::lock_guard guard(FSubscriberLock);
  return static_cast<int>(FSubscribers.size());
}

void TNorkaConfigItem::NotifyChanged(TConfigChangeType change) {
  // FSubscriberLock is recursive, so a callback on this thread can subscribe or unsubscribe during
  // the walk.
  std::lock_guard guard(FSubscriberLock);
  for (int i = static_cast<int>(FSubscribers.size()) - 1; i >= 0; --i) {
    // A callback may have removed entries, leaving i past the end; such indices are skipped.
    if (i >= static_cast<int>(FSubscribers.size())) continue;
    try {
      // The item is copied, so its callback stays alive even if it removes itself.
      const auto item = FSubscribers[i];
      try {
        if (item.Callback) item.Callback(*this, change);
      } catch (const ENorkaException& e) {
        // The library error is wrapped with the owner and change name, and the outer handler then
        // erases this subscriber. Only errors of the library's exception type are turned into a
        // removal here.
        throw EConfigChangedEventError(
            FormatDoEventError(QStringLiteral("TConfigChangedEventItem"), item.Owner,
                               ConfigChangeTypeName(static_cast<int>(change)), e.Message()));
      }
    } catch (const EConfigChangedEventError&) {
      // A failing subscriber is dropped; the others still hear of the change.
      FSubscribers.erase(FSubscribers.begin() + i);
    }
  }
}

// ---- registry ----

void TNorkaConfigItem::LoadFromRegistry() {
  // The recursive FLoadSaveLock keeps loads and saves from overlapping.
  std::lock_guard guard(FLoadSaveLock);
  TLoader load(*this);
  {
    platform::TRegistry reg;
    // When the key cannot be opened, Reg stays null and every engine value counts as missing and
    // known.
    if (reg.OpenKeyReadOnly(FRegistryKey)) load.Reg = &reg;
    LoadEngineSettings(load);
    reg.CloseKey();
  }
  {
    // Engine settings are loaded before this lock is taken because their setters notify
    // subscribers. A callback reading a view setting could not take the shared lock while this
    // thread holds it exclusively.
    std::unique_lock view(FViewLock);
    {
      platform::TRegistry reg;
      load.Reg = reg.OpenKeyReadOnly(FRegistryKey) ? &reg : nullptr;
      LoadViewSettings(load);
      reg.CloseKey();
      // Cleared so the loader never points at a registry object that has gone out of scope.
      load.Reg = nullptr;
    }
    // Each list opens its own subkey and is set known or unknown by LoadList, not by
    // TLoader::Value.
    LoadList(load, cvUsers, QStringLiteral("Users"), FView->Users);
    LoadList(load, cvPhotographers, QStringLiteral("Photographers"), FView->Photographers);
    LoadList(load, cvServers, QStringLiteral("Servers"), FView->Servers);
  }
  load.RaiseFirst();
}

void TNorkaConfigItem::LoadEngineSettings(TLoader& load) {
  using platform::TRegistry;
  // A byte is accepted only when stored as exactly one binary byte. The setter then stores it,
  // marks it known and notifies if it changed.
  const auto byte = [&](int number, const char* name, void (TNorkaConfigItem::*set)(uint8_t)) {
    load.Value(number, name, [&](TRegistry& reg, const QString& n) {
      uint8_t b = 0;
      if (!ReadRaw(reg, n, b)) return false;
      (this->*set)(b);
      return true;
    });
  };
  // A failing ReadBool raises inside take; TLoader::Value catches it and marks the value unknown.
  const auto flag = [&](int number, const char* name, void (TNorkaConfigItem::*set)(bool)) {
    load.Value(number, name, [&](TRegistry& reg, const QString& n) {
      (this->*set)(reg.ReadBool(n));
      return true;
    });
  };
  byte(cvImageTypes, "ImageTypes", &TNorkaConfigItem::SetImageTypes);
  byte(cvSortType, "SortType", &TNorkaConfigItem::SetSortType);
  flag(cvSortUp, "SortUp", &TNorkaConfigItem::SetSortUp);
  byte(cvSortType2, "SortType2", &TNorkaConfigItem::SetSortType2);
  flag(cvSortUp2, "SortUp2", &TNorkaConfigItem::SetSortUp2);
  load.Value(cvCatalogSize, "CatalogSize", [&](TRegistry& reg, const QString& n) {
    const int32_t size = reg.ReadInteger(n);
    // A stored size of 0 or less is refused, so CatalogSize keeps its present value and its stored
    // value is not overwritten until the program sets one.
    if (size <= 0) return false;
    SetCatalogSize(size);
    return true;
  });
  load.Value(cvInfoTypes, "InfoTypes", [&](TRegistry& reg, const QString& n) {
    uint16_t w = 0;
    // InfoTypes must be exactly 2 bytes.
    if (!ReadRaw(reg, n, w)) return false;
    SetInfoTypes(w);
    return true;
  });
  byte(cvMakeCatalogOptions, "MakeCatalogOptions", &TNorkaConfigItem::SetMakeCatalogOptions);
}

void TNorkaConfigItem::LoadViewSettings(TLoader& load) {
  using platform::TRegistry;
  // Fields are written directly, not through setters, because the caller holds FViewLock
  // exclusively and a setter would try to take it again.
  TViewSettings& v = *FView;
  const auto raw = [&](int number, const char* name, auto& field) {
    load.Value(number, name,
               [&](TRegistry& reg, const QString& n) { return ReadRaw(reg, n, field); });
  };
  // The field's type picks the registry call at compile time. Any type other than bool, int32_t
  // and double must accept ReadString's result. Raw fields go through `raw` instead.
  const auto read = [&](int number, const char* name, auto& field) {
    load.Value(number, name, [&](TRegistry& reg, const QString& n) {
      using T = std::remove_reference_t<decltype(field)>;
      if constexpr (std::is_same_v<T, bool>)
        field = reg.ReadBool(n);
      else if constexpr (std::is_same_v<T, int32_t>)
        field = reg.ReadInteger(n);
      else if constexpr (std::is_same_v<T, double>)
        field = reg.ReadFloat(n);
      else
        field = reg.ReadString(n);
      return true;
    });
  };
  // WindowPlacement must be exactly 44 bytes; CatalogSize2 and UseTesmaroEdition must each be
  // exactly 1 byte.
  raw(cvWindowPlacement, "WindowPlacement", v.WindowPlacement);
  raw(cvCatalogSize2, "CatalogSize2", v.CatalogSize2);
  read(cvTargetPanelW, "TargetPanelW", v.TargetPanelW);
  read(cvToolPanelW, "ToolPanelW", v.ToolPanelW);
  read(cvLastViewDate, "LastViewDate", v.LastViewDate);
  read(cvNotShowCopiedFile, "NotShowCopiedFile", v.NotShowCopiedFile);
  read(cvPreviewShow, "PreviewShow", v.PreviewShow);
  read(cvPreviewSize, "PreviewSize", v.PreviewSize);
  read(cvShowFileInfo, "ShowFileInfo", v.ShowFileInfo);
  read(cvConfirmCopy, "ConfirmCopy", v.ConfirmCopy);
  read(cvNeedFullExpand, "NeedFullExpand", v.NeedFullExpand);
  read(cvUseTesmaroVersion, "UseTesmaroVersion", v.UseTesmaroVersion);
  raw(cvUseTesmaroEdition, "UseTesmaroEdition", v.UseTesmaroEdition);
  read(cvLastShowWizardVersion, "LastShowWizardVersion", v.LastShowWizardVersion);
  read(cvLastSHowWizardDateTime, "LastSHowWizardDateTime", v.LastSHowWizardDateTime);
  // Settings written before the guide existed never expand all.
  if (load.Reg && !load.Reg->ValueExists(QStringLiteral("GuideName"))) v.NeedFullExpand = false;
  // The GuideName check above runs after NeedFullExpand was read and leaves its known bit alone,
  // so the forced false is written on the next save.
  read(cvGuideName, "GuideName", v.GuideName);
  read(cvGuideMovieFirst, "GuideMovieFirst", v.GuideMovieFirst);
  read(cvGuideMovieLeft, "GuideMovieLeft", v.GuideMovieLeft);
  read(cvGuideMovieTop, "GuideMovieTop", v.GuideMovieTop);
  read(cvGuideUse, "GuideUse", v.GuideUse);
  read(cvSampleKoujiInported, "SampleKoujiInported", v.SampleKoujiInported);
}

void TNorkaConfigItem::LoadList(TLoader& load, int value, const QString& subkey,
                                QStringList& list) {
  // The list is cleared first. A missing subkey gives an empty list that counts as known, and the
  // next save empties the stored list.
  list.clear();
  bool known = true;
  platform::TRegistry reg;
  if (reg.OpenKeyReadOnly(FRegistryKey + QLatin1Char('\\') + subkey)) {
    const QStringList names = reg.GetValueNames();
    list.reserve(names.size());
    for (const QString& name : names) {
      try {
        // Only names that still exist are read, and each read failure is caught on its own.
        if (reg.ValueExists(name)) list << reg.ReadString(name);
      } catch (const ENorkaException&) {
        // The readable entries are used; the stored list stays until the list is changed.
        load.Note(std::current_exception());
        known = false;
      }
    }
    reg.CloseKey();
  }
  SetKnown(value, known);
}

void TNorkaConfigItem::SaveToRegistry() {
  std::lock_guard guard(FLoadSaveLock);
  {
    platform::TRegistry reg;
    // When the key cannot be opened, this group is skipped without an error.
    if (reg.OpenKey(FRegistryKey, true)) {
      SaveEngineSettings(reg, Known());
      reg.CloseKey();
    }
  }
  // Holding the view lock exclusively stops view setters, which take it before SetKnown, from
  // changing a value or its bit between the snapshot below and the writes.
  std::unique_lock view(FViewLock);
  const TKnown known = Known();
  {
    platform::TRegistry reg;
    if (reg.OpenKey(FRegistryKey, true)) {
      SaveViewSettings(reg, known);
      reg.CloseKey();
    }
  }
  // Lists are written only when known, so a list with an unreadable entry stays as stored.
  if (known[cvUsers]) SaveList(QStringLiteral("Users"), FView->Users);
  if (known[cvPhotographers]) SaveList(QStringLiteral("Photographers"), FView->Photographers);
  if (known[cvServers]) SaveList(QStringLiteral("Servers"), FView->Servers);
}

void TNorkaConfigItem::SaveEngineSettings(platform::TRegistry& reg, const TKnown& known) {
  // Each value is stored in the form LoadEngineSettings reads: raw bytes for the byte values and
  // InfoTypes, WriteBool for the flags, WriteInteger for CatalogSize.
  if (known[cvImageTypes]) WriteRaw(reg, QStringLiteral("ImageTypes"), ImageTypes());
  if (known[cvSortType]) WriteRaw(reg, QStringLiteral("SortType"), SortType());
  if (known[cvSortUp]) reg.WriteBool(QStringLiteral("SortUp"), SortUp());
  if (known[cvSortType2]) WriteRaw(reg, QStringLiteral("SortType2"), SortType2());
  if (known[cvSortUp2]) reg.WriteBool(QStringLiteral("SortUp2"), SortUp2());
  if (known[cvCatalogSize]) reg.WriteInteger(QStringLiteral("CatalogSize"), CatalogSize());
  if (known[cvInfoTypes]) WriteRaw(reg, QStringLiteral("InfoTypes"), InfoTypes());
  if (known[cvMakeCatalogOptions])
    WriteRaw(reg, QStringLiteral("MakeCatalogOptions"), MakeCatalogOptions());
}

void TNorkaConfigItem::SaveViewSettings(platform::TRegistry& reg, const TKnown& known) {
  const TViewSettings& v = *FView;
  const auto write = [&](int number, const char* name, const auto& field) {
    // Unknown values are skipped, so what is stored for them stays.
    if (!known[static_cast<size_t>(number)]) return;
    const QString n = QString::fromLatin1(name);
    using T = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<T, bool>)
      reg.WriteBool(n, field);
    else if constexpr (std::is_same_v<T, int32_t>)
      reg.WriteInteger(n, field);
    else if constexpr (std::is_same_v<T, double>)
      reg.WriteFloat(n, field);
    else if constexpr (std::is_same_v<T, QString>)
      reg.WriteString(n, field);
    else
      WriteRaw(reg, n, field);  // the placement record and the one-byte values
  };
  // TWindowPlacement and the two uint8_t fields take the raw branch and produce the 44- and 1-byte
  // values that LoadViewSettings requires exactly.
  write(cvWindowPlacement, "WindowPlacement", v.WindowPlacement);
  write(cvCatalogSize2, "CatalogSize2", v.CatalogSize2);
  write(cvTargetPanelW, "TargetPanelW", v.TargetPanelW);
  write(cvToolPanelW, "ToolPanelW", v.ToolPanelW);
  write(cvLastViewDate, "LastViewDate", v.LastViewDate);
  write(cvNotShowCopiedFile, "NotShowCopiedFile", v.NotShowCopiedFile);
  write(cvPreviewShow, "PreviewShow", v.PreviewShow);
  write(cvPreviewSize, "PreviewSize", v.PreviewSize);
  write(cvShowFileInfo, "ShowFileInfo", v.ShowFileInfo);
  write(cvConfirmCopy, "ConfirmCopy", v.ConfirmCopy);
  write(cvNeedFullExpand, "NeedFullExpand", v.NeedFullExpand);
  write(cvUseTesmaroVersion, "UseTesmaroVersion", v.UseTesmaroVersion);
  write(cvUseTesmaroEdition, "UseTesmaroEdition", v.UseTesmaroEdition);
  write(cvLastShowWizardVersion, "LastShowWizardVersion", v.LastShowWizardVersion);
  write(cvLastSHowWizardDateTime, "LastSHowWizardDateTime", v.LastSHowWizardDateTime);
  write(cvGuideName, "GuideName", v.GuideName);
  write(cvGuideMovieFirst, "GuideMovieFirst", v.GuideMovieFirst);
  write(cvGuideMovieLeft, "GuideMovieLeft", v.GuideMovieLeft);
  write(cvGuideMovieTop, "GuideMovieTop", v.GuideMovieTop);
  write(cvGuideUse, "GuideUse", v.GuideUse);
  write(cvSampleKoujiInported, "SampleKoujiInported", v.SampleKoujiInported);
}

void TNorkaConfigItem::SaveList(const QString& subkey, const QStringList& list) {
  platform::TRegistry reg;
  if (!reg.OpenKey(FRegistryKey + QLatin1Char('\\') + subkey, true)) return;
  // Every old value is deleted first, so a shorter list leaves no stale entries. The name list is
  // fetched once before the loop deletes anything.
  for (const QString& name : reg.GetValueNames()) reg.DeleteValue(name);
  for (int i = 0; i < list.size(); ++i)
    reg.WriteString(QStringLiteral("Data_%1").arg(i, 2, 10, QLatin1Char('0')), list[i]);
  reg.CloseKey();
}

}  // namespace marlo::core
