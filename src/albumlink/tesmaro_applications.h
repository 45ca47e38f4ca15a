#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlo::core {
class TNorkaConfigItem;
}

namespace marlo::albumlink {

// Editions of the album application as the uninstall entry's display name tells them.
inline constexpr uint8_t teProfessional = 0, teStandard = 1, teOther = 2;

// The oldest major version of the older edition the program works with.
inline constexpr int kMinClassicMajorVersion = 14;

// One installed edition of the album application. Built once by the application list; every
// accessor takes the item's lock, so the registration worker may read while the UI thread does.
class TTesmaroAppItem {
 public:
  // Reads the executable's version resource and, for an older edition, finds its data folder.
  TTesmaroAppItem(const QString& exePath, const QString& displayName, bool currentEdition);

  uint8_t Edition() const;
  QString DisplayName() const;
  QString ProductName() const;
  QString ExePath() const;
  // The folder of the older edition's bookshelves; empty for the current edition.
  QString DataFolder() const;
  QString FileVersion() const;
  int MajorVersion() const;
  bool IsCurrentEdition() const;

  // 0 professional, 1 standard, 2 other, from a display name (ignoring case).
  static uint8_t EditionOf(const QString& displayName);
  // The number before the first "." (or, without one, the first ","); 0 when empty, not a
  // number or the separator comes first.
  static int MajorVersionOf(const QString& fileVersion);
  // The older edition's data folder for its executable (see the .cpp for the rules).
  static QString ClassicDataFolder(const QString& exePath, int majorVersion);

 private:
  mutable std::mutex FLock;
  uint8_t FEdition = teOther;
  QString FDisplayName, FProductName, FExePath, FDataFolder, FFileVersion;
  int FMajorVersion = 0;
  bool FCurrentEdition = false;
};

using TTesmaroAppItemPtr = std::shared_ptr<TTesmaroAppItem>;

// Hooks through which the list shows and closes an older edition's windows; the window control
// lives elsewhere and installs them. Called on the caller's thread. An unset hook does nothing.
struct TClassicWindowHooks {
  std::function<void(const TTesmaroAppItem& item)> Show;
  // Raises ETesmaroControlError when the edition does not close.
  std::function<void(const TTesmaroAppItem& item)> Close;
};

// The installed editions of the album application, found once at start-up, and the one the user
// works with. One process-wide instance (TesmaroApplications()). The list and the selection have
// their own lock: the UI thread selects, the registration worker reads the selected item.
class TTesmaroApplications {
 public:
  TTesmaroApplications() = default;

  int Count() const;
  TTesmaroAppItemPtr Selected() const;
  // Selects an item of the list (or none).
  void Select(const TTesmaroAppItemPtr& item);
  // Selects the first item with this major version and edition; nothing changes (false) when
  // none matches.
  bool SelectByVersion(int majorVersion, uint8_t edition);
  std::vector<TTesmaroAppItemPtr> Items() const;
  // Finds the editions again: the older ones from the machine's uninstall entries, the current
  // one from its "InstallPath"; then selects the first. UI thread (start-up).
  void Refresh();

  // Start-up: select by the configured version and edition when the version is above 6.
  void ApplyConfiguration(const core::TNorkaConfigItem& config);
  // Close: store the selected item's major version and edition (nothing without a selection).
  void StoreConfiguration(core::TNorkaConfigItem& config) const;

  // Starts or brings up the selected edition: the current edition through the bridge showing
  // no construction, an older one through the window hooks. Nothing without a selection. A
  // bridge library that cannot be loaded raises TQorvixLibrary::ELoadError with its reason (the
  // reason is in the log as well). UI thread.
  void BootSelected() const;
  // Closes the selected older edition before a registration with it; raises
  // ETesmaroControlError when it does not close. Nothing for the current edition.
  void CloseSelectedClassic() const;
  static void SetClassicWindowHooks(TClassicWindowHooks hooks);

 private:
  mutable std::mutex FLock;
  std::vector<TTesmaroAppItemPtr> FItems;
  TTesmaroAppItemPtr FSelected;
};

// The process-wide list: created (and refreshed) at start-up, freed at the end. Null before.
TTesmaroApplications* TesmaroApplications();
TTesmaroApplications* CreateTesmaroApplications();
void FreeTesmaroApplications();

}  // namespace marlo::albumlink
