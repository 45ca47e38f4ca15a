#pragma once

#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/config_types.h"

namespace marlo::platform {
class TRegistry;
}

namespace marlo::core {

// The main window's placement as the registry keeps it: eleven 32-bit values, 44 bytes.
struct TWindowPlacement {
  int32_t Length = 0;
  int32_t Flags = 0;
  int32_t ShowCmd = 0;
  int32_t MinPositionX = 0;
  int32_t MinPositionY = 0;
  int32_t MaxPositionX = 0;
  int32_t MaxPositionY = 0;
  int32_t NormalLeft = 0;
  int32_t NormalTop = 0;
  int32_t NormalRight = 0;
  int32_t NormalBottom = 0;
  bool operator==(const TWindowPlacement&) const = default;
};
static_assert(sizeof(TWindowPlacement) == 44);

// The plain view settings: type and name of each, in registry order where they share it.
#define MARLO_CONFIG_VIEW_SETTINGS(X) \
  X(uint8_t, CatalogSize2)            \
  X(int32_t, TargetPanelW)            \
  X(int32_t, ToolPanelW)              \
  X(double, LastViewDate)             \
  X(bool, NotShowCopiedFile)          \
  X(bool, PreviewShow)                \
  X(int32_t, PreviewSize)             \
  X(bool, ShowFileInfo)               \
  X(bool, ConfirmCopy)                \
  X(bool, NeedFullExpand)             \
  X(int32_t, UseTesmaroVersion)       \
  X(uint8_t, UseTesmaroEdition)       \
  X(QString, LastShowWizardVersion)   \
  X(double, LastSHowWizardDateTime)   \
  X(QString, GuideName)               \
  X(bool, GuideMovieFirst)            \
  X(int32_t, GuideMovieLeft)          \
  X(int32_t, GuideMovieTop)           \
  X(bool, GuideUse)                   \
  X(bool, SampleKoujiInported)

class TNorkaConfigItem;
using TConfigChangedEvent = std::function<void(TNorkaConfigItem& sender, TConfigChangeType change)>;

// The program's one configuration object: where the engine keeps its files, and every persistent
// setting, loaded from and saved to the current user's registry. Each group of settings has its
// own reader/writer lock, so any thread may read settings while the UI thread changes them.
// Created first and freed last by the engine.
//
// Saving never costs the user a stored setting: the store writes a value (a name list counts as
// one value) only when it knows it, that is when the last load took it from the registry or found
// it missing there, or when the program set it since. A value that was never loaded (a start that
// failed before loading) or that is stored in a form the store does not take (wrong kind or size,
// a refused number, a list with an unreadable entry) keeps its present value for the session and
// stays as stored until the program sets it. Applying the defaults is no setting.
class TNorkaConfigItem {
 public:
  TNorkaConfigItem();
  virtual ~TNorkaConfigItem();
  TNorkaConfigItem(const TNorkaConfigItem&) = delete;
  TNorkaConfigItem& operator=(const TNorkaConfigItem&) = delete;

  virtual void SetDefaults();
  // Writes the values the store knows (see above). Any thread; raises the registry's exception.
  virtual void SaveToRegistry();
  // Reads every stored value; one that cannot be read is skipped, and after all of them the first
  // registry error is raised (the values read before and after it are in place). Any thread.
  virtual void LoadFromRegistry();

  QString RegistryKey() const { return FRegistryKey; }
  QString GetDataFolder() const;
  QString GetFoldersFolder() const;
  QString GetXMLFolder() const;
  QString GetDataFileName() const;
  QString GetGroupFileName() const;
  QString GetHistoryFileName() const;
  QString GetSubDataFileName() const;
  QString GetSamplePhoto() const;

  // Engine settings: setters notify the subscribers when the value changes.
  uint8_t ImageTypes() const;
  void SetImageTypes(uint8_t value);
  uint8_t SortType() const;
  void SetSortType(uint8_t value);
  bool SortUp() const;
  void SetSortUp(bool value);
  uint8_t SortType2() const;
  void SetSortType2(uint8_t value);
  bool SortUp2() const;
  void SetSortUp2(bool value);
  int32_t CatalogSize() const;
  void SetCatalogSize(int32_t value);
  uint16_t InfoTypes() const;
  void SetInfoTypes(uint16_t value);
  uint8_t MakeCatalogOptions() const;
  void SetMakeCatalogOptions(uint8_t value);

  // View settings: plain values under the view lock, without notification.
  TWindowPlacement GetWindowPlacement() const;
  void SetWindowPlacement(const TWindowPlacement& value);
#define MARLO_VIEW_SETTING(Type, Name) \
  Type Name() const;                   \
  void Set##Name(Type value);
  MARLO_CONFIG_VIEW_SETTINGS(MARLO_VIEW_SETTING)
#undef MARLO_VIEW_SETTING

  // Most-recent-first name lists.
  void AddUser(const QString& name);
  void AddPhotographer(const QString& name);
  QString GetLastUser() const;
  QString GetLastPhotographer() const;
  void GetUsers(QStringList& out) const;
  void GetPhotographers(QStringList& out) const;
  void GetServers(QStringList& out) const;
  void SetServers(const QStringList& servers);
  void ReplaceServer(const QString& oldName, const QString& newName);

  // Change notification: last subscribed is called first. Returns a handle for removal.
  int AddChangedEvent(TConfigChangedEvent callback, const QString& owner);
  void RemoveChangedEvent(int handle);
  int ChangedEventCount() const;

 private:
  struct TConfigChangedEventItem {
    int Handle;
    TConfigChangedEvent Callback;
    QString Owner;
  };
  struct TViewSettings;

  // What the store knows of each value, by the value's number (config_item.cpp numbers them).
  using TKnown = std::bitset<64>;
  class TLoader;

  void NotifyChanged(TConfigChangeType change);
  void SetKnown(int value, bool known);
  TKnown Known() const;
  void LoadEngineSettings(TLoader& load);
  void LoadViewSettings(TLoader& load);
  void SaveEngineSettings(platform::TRegistry& reg, const TKnown& known);
  void SaveViewSettings(platform::TRegistry& reg, const TKnown& known);
  void LoadList(TLoader& load, int value, const QString& subkey, QStringList& list);
  void SaveList(const QString& subkey, const QStringList& list);
  static bool MoveToFront(QStringList& list, const QString& name);

  QString FRegistryKey;
  mutable std::shared_mutex FPathsLock;
  QString FDataFolder, FFoldersFolder, FXMLFolder;

  mutable std::shared_mutex FImageTypesLock;
  uint8_t FImageTypes = 0;
  mutable std::shared_mutex FSortLock;
  uint8_t FSortType = 0, FSortType2 = 0;
  bool FSortUp = false, FSortUp2 = false;
  mutable std::shared_mutex FCatalogSizeLock;
  int32_t FCatalogSize = 0;
  mutable std::shared_mutex FInfoTypesLock;
  uint16_t FInfoTypes = 0;
  mutable std::shared_mutex FMakeCatalogOptionsLock;
  uint8_t FMakeCatalogOptions = 0;

  std::recursive_mutex FLoadSaveLock;
  mutable std::recursive_mutex FSubscriberLock;
  std::vector<TConfigChangedEventItem> FSubscribers;
  int FNextHandle = 1;

  mutable std::shared_mutex FViewLock;
  std::unique_ptr<TViewSettings> FView;

  mutable std::mutex FKnownLock;  // taken last, never held while calling out
  TKnown FKnown;
};

}  // namespace marlo::core
