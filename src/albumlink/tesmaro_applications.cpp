/*
 * Finds the installed editions of the album application and keeps the list and the current
 * selection for the whole process. Refresh builds TTesmaroAppItem objects from the machine's
 * uninstall entries, for older editions whose uninstall program has the classic executable beside
 * it, and from the current edition's InstallPath, then orders them and selects the first. Each
 * item reads its executable's version resource once, in its constructor. Older editions are shown
 * and closed through hooks that other code installs, the current edition is started through the
 * bridge library.
 */
#include "albumlink/tesmaro_applications.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "albumlink/profile_dat.h"
#include "albumlink/qorvix_library.h"
#include "albumlink/tesmaro_nova_utils.h"
#include "albumlink/tesmaro_text_file.h"
#include "core/config_item.h"
#include "core/errors.h"
#include "core/file_functions.h"
#include "platform/pe_version_info.h"
#include "platform/registry.h"

namespace marlo::albumlink {

namespace {

const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char* const kNovaKey = "SOFTWARE\\Norvale\\TESM\\Nova";
const char* const kClassicExe = "KHollin.EXE";
const char* const kNovaExe = "TESM.exe";

// Hooks are copied out under this lock and called without it, so a hook may run long or replace
// the hooks itself.
std::mutex GHookLock;
TClassicWindowHooks GWindowHooks;

// The executable named by an uninstall string: its quoted part when it starts with a quote.
QString UninstallProgram(const QString& uninstallString) {
  if (!uninstallString.startsWith(QLatin1Char('"'))) {
    // Without quotes the program is the longest part up to a space that names a file; options
    // such as "/SILENT" follow it. When none names a file, the part before the first option.
    const QString text = uninstallString.trimmed();
    // Tries the whole text, then each prefix ending before a space: for "a b.exe /S" it tests "a
    // b.exe /S", then "a b.exe", and returns the first that is a file.
    for (qsizetype end = text.size(); end > 0; end = text.lastIndexOf(QLatin1Char(' '), end - 1)) {
      if (QFileInfo(text.left(end)).isFile()) return text.left(end);
    }
    const qsizetype option = text.indexOf(QStringLiteral(" /"));
    // Fallback when no prefix is a file: "x.exe /S" gives "x.exe", and text without " /" is
    // returned whole.
    return option < 0 ? text : text.left(option);
  }
  const qsizetype close = uninstallString.indexOf(QLatin1Char('"'), 1);
  // A string with only its opening quote yields everything after that quote.
  return close < 0 ? uninstallString.mid(1) : uninstallString.mid(1, close - 1);
}

// Keeps the trailing '/'; a path without '/' gives an empty folder, which Refresh skips.
QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash + 1);
}

TTesmaroApplications* GApplications = nullptr;

}  // namespace

TTesmaroAppItem::TTesmaroAppItem(const QString& exePath, const QString& displayName,
                                 bool currentEdition)
    : FEdition(EditionOf(displayName)),
      FDisplayName(displayName),
      FExePath(exePath),
      FCurrentEdition(currentEdition) {
  platform::TPeVersionInfo version;
  if (platform::ReadPeVersionInfo(exePath, &version)) {
    FProductName = version.ProductName;
    FFileVersion = version.FileVersion;
  }
  // A missing or unreadable version resource leaves FFileVersion empty, so the major version is 0
  // and Refresh drops such an older edition.
  FMajorVersion = MajorVersionOf(FFileVersion);
  if (!currentEdition) FDataFolder = ClassicDataFolder(exePath, FMajorVersion);
}

uint8_t TTesmaroAppItem::Edition() const {
  std::lock_guard guard(FLock);
  return FEdition;
}
QString TTesmaroAppItem::DisplayName() const {
  std::lock_guard guard(FLock);
  return FDisplayName;
}
QString TTesmaroAppItem::ProductName() const {
  std::lock_guard guard(FLock);
  return FProductName;
}
QString TTesmaroAppItem::ExePath() const {
  std::lock_guard guard(FLock);
  return FExePath;
}
QString TTesmaroAppItem::DataFolder() const {
  std::lock_guard guard(FLock);
  return FDataFolder;
}
QString TTesmaroAppItem::FileVersion() const {
  std::lock_guard guard(FLock);
  return FFileVersion;
}
int TTesmaroAppItem::MajorVersion() const {
  std::lock_guard guard(FLock);
  return FMajorVersion;
}
bool TTesmaroAppItem::IsCurrentEdition() const {
  std::lock_guard guard(FLock);
  return FCurrentEdition;
}

uint8_t TTesmaroAppItem::EditionOf(const QString& displayName) {
  const QString lower = displayName.toLower();
  // Professional is tested first, so a name containing both words counts as professional.
  if (lower.contains(QLatin1String("professional"))) return teProfessional;
  if (lower.contains(QLatin1String("standard"))) return teStandard;
  return teOther;
}

int TTesmaroAppItem::MajorVersionOf(const QString& fileVersion) {
  // "15.0.3" gives 15, "9,1" gives 9, ".5" has an empty head and gives 0, and "12 .1" trims to 12.
  qsizetype separator = fileVersion.indexOf(QLatin1Char('.'));
  if (separator < 0) separator = fileVersion.indexOf(QLatin1Char(','));
  const QString head = separator < 0 ? fileVersion : fileVersion.left(separator);
  if (head.isEmpty()) return 0;
  bool ok = false;
  const int value = head.trimmed().toInt(&ok);
  return ok ? value : 0;
}

// The base folder is the install folder when its profile says "CHECKED=1", else a folder below
// the user's application data named after the install folder. The base folder's profile may
// move the data elsewhere with "RootDir", when that folder exists.
QString TTesmaroAppItem::ClassicDataFolder(const QString& exePath, int majorVersion) {
  return albumlink::ClassicDataFolder(exePath, majorVersion);
}

int TTesmaroApplications::Count() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FItems.size());
}

TTesmaroAppItemPtr TTesmaroApplications::Selected() const {
  std::lock_guard guard(FLock);
  return FSelected;
}

void TTesmaroApplications::Select(const TTesmaroAppItemPtr& item) {
  std::lock_guard guard(FLock);
  // A null item clears the selection; an item that is not in the list is ignored and the old
  // selection stays.
  if (!item || std::find(FItems.begin(), FItems.end(), item) != FItems.end()) FSelected = item;
}

bool TTesmaroApplications::SelectByVersion(int majorVersion, uint8_t edition) {
  std::lock_guard guard(FLock);
  for (const TTesmaroAppItemPtr& item : FItems) {
    // The first match in list order wins, so after Refresh the current edition, placed first, is
    // checked before the older ones.
    if (item->MajorVersion() == majorVersion && item->Edition() == edition) {
      FSelected = item;
      return true;
    }
  }
  return false;
}

std::vector<TTesmaroAppItemPtr> TTesmaroApplications::Items() const {
  std::lock_guard guard(FLock);
  return FItems;
}

void TTesmaroApplications::Refresh() {
  // The list is built without the lock and swapped in at the end, so readers keep the old list
  // during the registry and file scan.
  std::vector<TTesmaroAppItemPtr> found;
  platform::TRegistry registry(platform::TRootKey::HKEY_LOCAL_MACHINE);
  const QString uninstall = QLatin1String(kUninstallKey);
  QStringList names;
  // A missing uninstall key leaves names empty, so only the current edition can be found.
  if (registry.OpenKeyReadOnly(uninstall)) names = registry.GetKeyNames();
  registry.CloseKey();
  for (const QString& name : names) {
    if (!name.contains(QStringLiteral("ヴァントレル")) ||
        !name.contains(QStringLiteral("テスマロ")))
      continue;
    QString displayName, uninstallString;
    try {
      if (!registry.OpenKeyReadOnly(uninstall + QLatin1Char('\\') + name)) continue;
      displayName = registry.ReadString(QStringLiteral("DisplayName"));
      uninstallString = registry.ReadString(QStringLiteral("UninstallString"));
    } catch (const ENorkaException&) {
      // An entry with values of the wrong kind is no installation we can use.
      registry.CloseKey();
      continue;
    }
    registry.CloseKey();
    const QString program = UninstallProgram(uninstallString);
    const QString folder = FolderOf(program);
    if (folder.isEmpty()) continue;
    const QString exe = folder + QLatin1String(kClassicExe);
    // The folder of the uninstall program must also hold the classic executable.
    if (QFileInfo(exe).isFile())
      found.push_back(std::make_shared<TTesmaroAppItem>(exe, displayName, false));
  }
  // Also removes older editions whose version could not be read, since their major version is 0.
  std::erase_if(found, [](const TTesmaroAppItemPtr& item) {
    return item->MajorVersion() < kMinClassicMajorVersion;
  });
  // Higher major version first, then lower edition value (professional 0, standard 1, other 2),
  // then the larger file version by case-insensitive string comparison; full ties keep registry
  // order.
  std::stable_sort(
      found.begin(), found.end(), [](const TTesmaroAppItemPtr& a, const TTesmaroAppItemPtr& b) {
        if (a->MajorVersion() != b->MajorVersion()) return a->MajorVersion() > b->MajorVersion();
        if (a->Edition() != b->Edition()) return a->Edition() < b->Edition();
        return QString::compare(a->FileVersion(), b->FileVersion(), Qt::CaseInsensitive) > 0;
      });

  QString installPath;
  // A read failure here means no current edition rather than an error.
  try {
    if (registry.OpenKeyReadOnly(QLatin1String(kNovaKey)))
      installPath = registry.ReadString(QStringLiteral("InstallPath"));
  } catch (const ENorkaException&) {
    installPath.clear();
  }
  registry.CloseKey();
  if (!installPath.isEmpty()) {
    const QString exe = core::WithTrailingDelimiter(installPath) + QLatin1String(kNovaExe);
    if (QFileInfo(exe).isFile())
      found.insert(found.begin(), std::make_shared<TTesmaroAppItem>(
                                      exe, QStringLiteral("ヴァントレル テスマロNova"), true));
  }

  std::lock_guard guard(FLock);
  FItems = std::move(found);
  // Any earlier selection is dropped: the selection is the new list's first item, or null.
  FSelected = FItems.empty() ? nullptr : FItems.front();
}

void TTesmaroApplications::ApplyConfiguration(const core::TNorkaConfigItem& config) {
  const int version = config.UseTesmaroVersion();
  // A configured version of 6 or below, or one that no item matches, leaves the selection Refresh
  // made.
  if (version > 6) SelectByVersion(version, config.UseTesmaroEdition());
}

void TTesmaroApplications::StoreConfiguration(core::TNorkaConfigItem& config) const {
  const TTesmaroAppItemPtr selected = Selected();
  if (!selected) return;
  config.SetUseTesmaroVersion(selected->MajorVersion());
  config.SetUseTesmaroEdition(selected->Edition());
}

void TTesmaroApplications::BootSelected() const {
  const TTesmaroAppItemPtr selected = Selected();
  if (!selected) return;
  if (selected->IsCurrentEdition()) {
    // Without the library nothing would start and nobody would learn why.
    TQorvixLibrary::Instance().Require();
    TTesmaroNovaUtils::BootTesmKouji(0);
    return;
  }
  std::function<void(const TTesmaroAppItem&)> show;
  {
    std::lock_guard guard(GHookLock);
    show = GWindowHooks.Show;
  }
  if (show) show(*selected);
}

void TTesmaroApplications::CloseSelectedClassic() const {
  const TTesmaroAppItemPtr selected = Selected();
  if (!selected || selected->IsCurrentEdition()) return;
  std::function<void(const TTesmaroAppItem&)> close;
  {
    std::lock_guard guard(GHookLock);
    close = GWindowHooks.Close;
  }
  if (close) close(*selected);
}

void TTesmaroApplications::SetClassicWindowHooks(TClassicWindowHooks hooks) {
  std::lock_guard guard(GHookLock);
  GWindowHooks = std::move(hooks);
}

TTesmaroApplications* TesmaroApplications() {
  return GApplications;
}

TTesmaroApplications* CreateTesmaroApplications() {
  // Only the first call creates and refreshes; later calls return the same list until
  // FreeTesmaroApplications.
  if (!GApplications) {
    GApplications = new TTesmaroApplications();
    GApplications->Refresh();
  }
  return GApplications;
}

void FreeTesmaroApplications() {
  // Reset to null so TesmaroApplications reports no list and a later CreateTesmaroApplications
  // builds a new one.
  delete GApplications;
  GApplications = nullptr;
}

}  // namespace marlo::albumlink
