#include "core/config_item.h"

#include <QStandardPaths>
#include <cstring>

#include "core/errors.h"
#include "platform/registry.h"

namespace marlo::core {

namespace {

const QString kVendorKey = QStringLiteral("Dunmarsh");
const QString kApplicationKey = QStringLiteral("marlo");

QString MachineKey() {
  return QStringLiteral("SOFTWARE\\") + kVendorKey + QLatin1Char('\\') + kApplicationKey;
}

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
  if (data.size() != static_cast<int>(sizeof(T))) return false;
  std::memcpy(&out, data.constData(), sizeof(T));
  return true;
}

template <typename T>
void WriteRaw(platform::TRegistry& reg, const QString& name, const T& value) {
  reg.WriteBinaryData(name, &value, sizeof(T));
}

template <typename T, typename Lock>
T ReadLocked(Lock& lock, const T& field) {
  std::shared_lock guard(lock);
  return field;
}

}  // namespace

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

TNorkaConfigItem::TNorkaConfigItem() : FView(std::make_unique<TViewSettings>()) {
  FRegistryKey = MachineKey() + QStringLiteral("\\Config");
  const QString base =
      WithSlash(WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
                kVendorKey + QLatin1Char('/') + kApplicationKey);
  FDataFolder = base + QStringLiteral("Data");
  FFoldersFolder = base + QStringLiteral("Folders");
  FXMLFolder = base + QStringLiteral("XML");
  SetDefaults();
}

TNorkaConfigItem::~TNorkaConfigItem() = default;

void TNorkaConfigItem::SetDefaults() {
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
    if (Name() == value) return;                              \
    {                                                         \
      std::unique_lock guard(Lock);                           \
      Field = value;                                          \
    }                                                         \
    NotifyChanged(TConfigChangeType::Change);                 \
  }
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
}

#define MARLO_VIEW_SETTING(Type, Name)           \
  Type TNorkaConfigItem::Name() const {          \
    return ReadLocked(FViewLock, FView->Name);   \
  }                                              \
  void TNorkaConfigItem::Set##Name(Type value) { \
    std::unique_lock guard(FViewLock);           \
    FView->Name = value;                         \
  }
MARLO_CONFIG_VIEW_SETTINGS(MARLO_VIEW_SETTING)
#undef MARLO_VIEW_SETTING

// ---- name lists ----

void TNorkaConfigItem::MoveToFront(QStringList& list, const QString& name) {
  if (name.isEmpty()) return;
  list.removeAll(name);  // exact, case-sensitive
  list.insert(0, name);
}

void TNorkaConfigItem::AddUser(const QString& name) {
  std::unique_lock guard(FViewLock);
  MoveToFront(FView->Users, name);
}

void TNorkaConfigItem::AddPhotographer(const QString& name) {
  std::unique_lock guard(FViewLock);
  MoveToFront(FView->Photographers, name);
}

QString TNorkaConfigItem::GetLastUser() const {
  std::shared_lock guard(FViewLock);
  return FView->Users.value(0);
}

QString TNorkaConfigItem::GetLastPhotographer() const {
  std::shared_lock guard(FViewLock);
  return FView->Photographers.value(0);
}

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
}

void TNorkaConfigItem::ReplaceServer(const QString& oldName, const QString& newName) {
  if (oldName == newName || oldName.isEmpty()) return;
  std::unique_lock guard(FViewLock);
  QStringList& servers = FView->Servers;
  for (int i = servers.size() - 1; i >= 0; --i) {
    if (servers[i] != oldName) continue;
    if (newName.isEmpty())
      servers.removeAt(i);
    else
      servers[i] = newName;
  }
}

// ---- change notification ----

int TNorkaConfigItem::AddChangedEvent(TConfigChangedEvent callback, const QString& owner) {
  std::lock_guard guard(FSubscriberLock);
  const int handle = FNextHandle++;
  FSubscribers.push_back({handle, std::move(callback), owner});
  return handle;
}

void TNorkaConfigItem::RemoveChangedEvent(int handle) {
  std::lock_guard guard(FSubscriberLock);
  std::erase_if(FSubscribers, [handle](const auto& s) { return s.Handle == handle; });
}

int TNorkaConfigItem::ChangedEventCount() const {
  std::lock_guard guard(FSubscriberLock);
  return static_cast<int>(FSubscribers.size());
}

void TNorkaConfigItem::NotifyChanged(TConfigChangeType change) {
  std::lock_guard guard(FSubscriberLock);
  for (int i = static_cast<int>(FSubscribers.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(FSubscribers.size())) continue;
    try {
      const auto item = FSubscribers[i];
      try {
        if (item.Callback) item.Callback(*this, change);
      } catch (const ENorkaException& e) {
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
  std::lock_guard guard(FLoadSaveLock);
  {
    platform::TRegistry reg;
    if (reg.OpenKeyReadOnly(FRegistryKey)) {
      LoadEngineSettings(reg);
      reg.CloseKey();
    }
  }
  std::unique_lock view(FViewLock);
  {
    platform::TRegistry reg;
    if (reg.OpenKeyReadOnly(FRegistryKey)) {
      LoadViewSettings(reg);
      reg.CloseKey();
    }
  }
  LoadList(QStringLiteral("Users"), FView->Users);
  LoadList(QStringLiteral("Photographers"), FView->Photographers);
  LoadList(QStringLiteral("Servers"), FView->Servers);
}

void TNorkaConfigItem::LoadEngineSettings(platform::TRegistry& reg) {
  uint8_t b = 0;
  uint16_t w = 0;
  if (ReadRaw(reg, QStringLiteral("ImageTypes"), b)) SetImageTypes(b);
  if (ReadRaw(reg, QStringLiteral("SortType"), b)) SetSortType(b);
  if (reg.ValueExists(QStringLiteral("SortUp"))) SetSortUp(reg.ReadBool(QStringLiteral("SortUp")));
  if (ReadRaw(reg, QStringLiteral("SortType2"), b)) SetSortType2(b);
  if (reg.ValueExists(QStringLiteral("SortUp2")))
    SetSortUp2(reg.ReadBool(QStringLiteral("SortUp2")));
  if (reg.ValueExists(QStringLiteral("CatalogSize"))) {
    const int32_t size = reg.ReadInteger(QStringLiteral("CatalogSize"));
    if (size > 0) SetCatalogSize(size);
  }
  if (ReadRaw(reg, QStringLiteral("InfoTypes"), w)) SetInfoTypes(w);
  if (ReadRaw(reg, QStringLiteral("MakeCatalogOptions"), b)) SetMakeCatalogOptions(b);
}

void TNorkaConfigItem::LoadViewSettings(platform::TRegistry& reg) {
  TViewSettings& v = *FView;
  const auto readInt = [&](const char* name, int32_t& field) {
    if (reg.ValueExists(QLatin1String(name))) field = reg.ReadInteger(QLatin1String(name));
  };
  const auto readBool = [&](const char* name, bool& field) {
    if (reg.ValueExists(QLatin1String(name))) field = reg.ReadBool(QLatin1String(name));
  };
  const auto readFloat = [&](const char* name, double& field) {
    if (reg.ValueExists(QLatin1String(name))) field = reg.ReadFloat(QLatin1String(name));
  };
  const auto readString = [&](const char* name, QString& field) {
    if (reg.ValueExists(QLatin1String(name))) field = reg.ReadString(QLatin1String(name));
  };
  ReadRaw(reg, QStringLiteral("WindowPlacement"), v.WindowPlacement);
  ReadRaw(reg, QStringLiteral("CatalogSize2"), v.CatalogSize2);
  readInt("TargetPanelW", v.TargetPanelW);
  readInt("ToolPanelW", v.ToolPanelW);
  readFloat("LastViewDate", v.LastViewDate);
  readBool("NotShowCopiedFile", v.NotShowCopiedFile);
  readBool("PreviewShow", v.PreviewShow);
  readInt("PreviewSize", v.PreviewSize);
  readBool("ShowFileInfo", v.ShowFileInfo);
  readBool("ConfirmCopy", v.ConfirmCopy);
  readBool("NeedFullExpand", v.NeedFullExpand);
  readInt("UseTesmaroVersion", v.UseTesmaroVersion);
  ReadRaw(reg, QStringLiteral("UseTesmaroEdition"), v.UseTesmaroEdition);
  readString("LastShowWizardVersion", v.LastShowWizardVersion);
  readFloat("LastSHowWizardDateTime", v.LastSHowWizardDateTime);
  if (reg.ValueExists(QStringLiteral("GuideName")))
    v.GuideName = reg.ReadString(QStringLiteral("GuideName"));
  else
    v.NeedFullExpand = false;  // settings written before the guide existed never expand all
  readBool("GuideMovieFirst", v.GuideMovieFirst);
  readInt("GuideMovieLeft", v.GuideMovieLeft);
  readInt("GuideMovieTop", v.GuideMovieTop);
  readBool("GuideUse", v.GuideUse);
  readBool("SampleKoujiInported", v.SampleKoujiInported);
}

void TNorkaConfigItem::LoadList(const QString& subkey, QStringList& list) {
  list.clear();
  platform::TRegistry reg;
  if (!reg.OpenKeyReadOnly(FRegistryKey + QLatin1Char('\\') + subkey)) return;
  for (const QString& name : reg.GetValueNames())
    if (reg.ValueExists(name)) list << reg.ReadString(name);
  reg.CloseKey();
}

void TNorkaConfigItem::SaveToRegistry() {
  std::lock_guard guard(FLoadSaveLock);
  {
    platform::TRegistry reg;
    if (reg.OpenKey(FRegistryKey, true)) {
      WriteRaw(reg, QStringLiteral("ImageTypes"), ImageTypes());
      WriteRaw(reg, QStringLiteral("SortType"), SortType());
      reg.WriteBool(QStringLiteral("SortUp"), SortUp());
      WriteRaw(reg, QStringLiteral("SortType2"), SortType2());
      reg.WriteBool(QStringLiteral("SortUp2"), SortUp2());
      reg.WriteInteger(QStringLiteral("CatalogSize"), CatalogSize());
      WriteRaw(reg, QStringLiteral("InfoTypes"), InfoTypes());
      WriteRaw(reg, QStringLiteral("MakeCatalogOptions"), MakeCatalogOptions());
      reg.CloseKey();
    }
  }
  std::unique_lock view(FViewLock);
  {
    platform::TRegistry reg;
    if (reg.OpenKey(FRegistryKey, true)) {
      SaveViewSettings(reg);
      reg.CloseKey();
    }
  }
  SaveList(QStringLiteral("Users"), FView->Users);
  SaveList(QStringLiteral("Photographers"), FView->Photographers);
  SaveList(QStringLiteral("Servers"), FView->Servers);
}

void TNorkaConfigItem::SaveViewSettings(platform::TRegistry& reg) {
  const TViewSettings& v = *FView;
  WriteRaw(reg, QStringLiteral("WindowPlacement"), v.WindowPlacement);
  WriteRaw(reg, QStringLiteral("CatalogSize2"), v.CatalogSize2);
  reg.WriteInteger(QStringLiteral("TargetPanelW"), v.TargetPanelW);
  reg.WriteInteger(QStringLiteral("ToolPanelW"), v.ToolPanelW);
  reg.WriteFloat(QStringLiteral("LastViewDate"), v.LastViewDate);
  reg.WriteBool(QStringLiteral("NotShowCopiedFile"), v.NotShowCopiedFile);
  reg.WriteBool(QStringLiteral("PreviewShow"), v.PreviewShow);
  reg.WriteInteger(QStringLiteral("PreviewSize"), v.PreviewSize);
  reg.WriteBool(QStringLiteral("ShowFileInfo"), v.ShowFileInfo);
  reg.WriteBool(QStringLiteral("ConfirmCopy"), v.ConfirmCopy);
  reg.WriteBool(QStringLiteral("NeedFullExpand"), v.NeedFullExpand);
  reg.WriteInteger(QStringLiteral("UseTesmaroVersion"), v.UseTesmaroVersion);
  WriteRaw(reg, QStringLiteral("UseTesmaroEdition"), v.UseTesmaroEdition);
  reg.WriteString(QStringLiteral("LastShowWizardVersion"), v.LastShowWizardVersion);
  reg.WriteFloat(QStringLiteral("LastSHowWizardDateTime"), v.LastSHowWizardDateTime);
  reg.WriteString(QStringLiteral("GuideName"), v.GuideName);
  reg.WriteBool(QStringLiteral("GuideMovieFirst"), v.GuideMovieFirst);
  reg.WriteInteger(QStringLiteral("GuideMovieLeft"), v.GuideMovieLeft);
  reg.WriteInteger(QStringLiteral("GuideMovieTop"), v.GuideMovieTop);
  reg.WriteBool(QStringLiteral("GuideUse"), v.GuideUse);
  reg.WriteBool(QStringLiteral("SampleKoujiInported"), v.SampleKoujiInported);
}

void TNorkaConfigItem::SaveList(const QString& subkey, const QStringList& list) {
  platform::TRegistry reg;
  if (!reg.OpenKey(FRegistryKey + QLatin1Char('\\') + subkey, true)) return;
  for (const QString& name : reg.GetValueNames()) reg.DeleteValue(name);
  for (int i = 0; i < list.size(); ++i)
    reg.WriteString(QStringLiteral("Data_%1").arg(i, 2, 10, QLatin1Char('0')), list[i]);
  reg.CloseKey();
}

}  // namespace marlo::core
