/*
 * Path, name, time and volume helpers used across the program. Name order goes through a
 * per-thread ICU collator with a case-insensitive Qt fallback. CompareFileNames, SamePath and
 * IsInsidePath all rest on it, so names that collate equal but differ in case still count as
 * different. Times travel as a double that counts days from 1899-12-30, with the time of day as
 * the fraction. The shell checks derive from the flags of GetShellAttributes, and the desktop
 * calls go to the platform services.
 */
#include "core/file_functions.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <memory>

#include "core/file_access.h"
#include "platform/desktop_services.h"
#include "platform/system_info.h"
#include "platform/volume_info.h"

namespace marlo::core {

namespace {

// A function-local static is built once on first use, even when several threads ask at the same
// time.
const QString& UnknownText() {
  static const QString text = QStringLiteral("Unknown");
  return text;
}

// ICU collators are not safe for concurrent use, so each thread keeps its own, made for the
// user's locale (taken from the environment when ICU first needs it).
icu::Collator* ThreadCollator() {
  // Built on a thread's first call and kept for that thread's life; a null result makes
  // CompareText fall back to Qt's comparison.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The "C" locale maps to a POSIX tailoring that orders all capitals first; a user without a
    // locale gets the root collation instead.
    icu::Locale locale = icu::Locale::getDefault();
    if (QByteArray(locale.getName()).startsWith("en_US_POSIX")) locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
    // Creation failure leaves the thread with a null collator for good, since the initializer does
    // not run again.
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    // Secondary strength: accents count, case does not.
    made->setStrength(icu::Collator::SECONDARY);
    return made;
  }();
  return collator.get();
}

// Same pattern as FormatRaisedIn, but thrown as EFileFunctionsError so callers of this module
// catch one class.
[[noreturn]] void RaiseWrapped(const QString& operation, const ENorkaException& e) {
  throw EFileFunctionsError(
      QStringLiteral("%1 Raised in %2. ( %3 )").arg(operation, e.ClassName(), e.Message()));
}

// The 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixOffset = 116444736000000000LL;
// Day 0 of the double date format; 1970-01-01 is day 25569.
const QDate kDateTimeEpoch(1899, 12, 30);
constexpr double kMsecsPerDay = 86400000.0;

}  // namespace

QString GetSpecialFolder(int id) {
  return platform::GetSpecialFolderPath(id);
}

QString GetComputerNameText() {
  const QString name = platform::ComputerName();
  // An empty name from the platform becomes "Unknown", so callers never show a blank.
  return name.isEmpty() ? UnknownText() : name;
}

QString GetUserNameText() {
  const QString name = platform::CurrentUserName();
  return name.isEmpty() ? UnknownText() : name;
}

// Every leading delimiter goes, not just one: "//a/b" gives "a/b".
QString StripLeadingDelimiters(const QString& path, QChar delimiter) {
  qsizetype i = 0;
  while (i < path.size() && path.at(i) == delimiter) ++i;
  return path.mid(i);
}

QString StripTrailingDelimiters(const QString& path, QChar delimiter) {
  qsizetype n = path.size();
  while (n > 0 && path.at(n - 1) == delimiter) --n;
  return path.left(n);
}

// A path that is only a root keeps it. "/" strips to "", which is shorter than the root length 1,
// so "/" comes back; a path like "/a/" just loses its slash.
QString StripTrailingDelimitersKeepingRoot(const QString& path) {
  const QString clean = StripTrailingDelimiters(path);
  const qsizetype root = PathRootLength(path);
  return root > 0 && clean.size() < root ? path.left(root) : clean;
}

// Leaves exactly one delimiter in front: "///a" and "a" both give "/a", and "" gives "/".
QString WithLeadingDelimiter(const QString& path, QChar delimiter) {
  return delimiter + StripLeadingDelimiters(path, delimiter);
}

QString WithTrailingDelimiter(const QString& path, QChar delimiter) {
  return StripTrailingDelimiters(path, delimiter) + delimiter;
}

// Each of the nine characters becomes '-', so the length does not change: "a:b?.jpg" gives
// "a-b-.jpg".
QString ReplaceInvalidFileNameChars(const QString& name) {
  static const QString invalid = QStringLiteral("\"*?\\/:<>|");
  QString result = name;
  for (QChar& c : result)
    if (invalid.contains(c)) c = QLatin1Char('-');
  return result;
}

int CompareText(const QString& a, const QString& b) {
  icu::Collator* collator = ThreadCollator();
  if (collator != nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    // At secondary strength "a" and "A" collate equal, while "e" and "é" do not.
    const UCollationResult r = collator->compare(
        reinterpret_cast<const char16_t*>(a.utf16()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const char16_t*>(b.utf16()), static_cast<int32_t>(b.size()), status);
    // The result is folded to -1, 0 or 1 whichever branch answers.
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }
  const int r = QString::compare(a, b, Qt::CaseInsensitive);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool SameNameText(const QString& a, const QString& b) {
  // ASCII only, as the project list has always compared its names: the album tree and the project
  // list must agree on which names are one, or two projects could meet in one destination tree.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    // Only A–Z are folded, so "É" and "é" stay different names here even though CompareText calls
    // them different too and "A"/"a" equal.
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + (u'a' - u'A'));
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + (u'a' - u'A'));
    if (x != y) return false;
  }
  return true;
}

int CompareFileNames(const QString& a, const QString& b) {
  const int r = CompareText(a, b);
  if (r != 0) return r;
  // The case-sensitive UTF-16 tie-break means only identical names give 0. For example, "a.jpg"
  // against "A.jpg" collates equal, and then 'A' (0x41) sorts before 'a' (0x61).
  const int exact = QString::compare(a, b, Qt::CaseSensitive);
  return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

bool SamePath(const QString& a, const QString& b) {
  // Trailing delimiters are dropped first, so "/a/b/" and "/a/b" are the same path.
  return CompareFileNames(StripTrailingDelimiters(a), StripTrailingDelimiters(b)) == 0;
}

bool IsInsidePath(const QString& base, const QString& path) {
  // Both sides end in a delimiter, so "/a/bc" is not taken as inside "/a/b": the prefix "/a/bc" is
  // compared with "/a/b/". For "/a/b/c" the first five characters "/a/b/" match, giving true.
  const QString b = WithTrailingDelimiter(base);
  const QString p = WithTrailingDelimiter(path);
  // A path is never inside itself.
  if (CompareFileNames(b, p) == 0) return false;
  if (p.size() < b.size()) return false;
  return CompareFileNames(p.left(b.size()), b) == 0;
}

namespace {

template <typename View>
qsizetype RootLengthOf(View path) {
  const auto slash = [&path](qsizetype i) {
    return i < path.size() && (path[i] == '/'
#ifdef _WIN32
                               || path[i] == '\\'
#endif
                              );
  };
#ifdef _WIN32
  const auto letter = [](auto c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // A drive letter needs the delimiter after the colon: "C:\x" gives 3, "C:x" gives 0.
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && slash(2)) return 3;
  if (slash(0) && slash(1)) {
    // //server/share/: the root ends after the share's name.
    qsizetype i = 2, parts = 0;
    while (i < path.size() && parts < 2) {
      const qsizetype start = i;
      while (i < path.size() && !slash(i)) ++i;
      if (i == start) return 0;
      ++parts;
      if (i < path.size()) ++i;
    }
    return parts == 2 ? i : 0;
  }
  return 0;
#else
  // Only a leading slash is a root here, so any absolute path gives 1.
  return slash(0) ? 1 : 0;
#endif
}

}  // namespace

qsizetype PathRootLength(QByteArrayView path) {
  return RootLengthOf(path);
}
qsizetype PathRootLength(QStringView path) {
  return RootLengthOf(path);
}

QString ExtractFileDrive(const QString& path) {
  // Empty unless the path is an absolute disk path; otherwise it gives the root of the volume
  // holding it.
  if (!IsAbsoluteDiskPath(path)) return {};
  return platform::QueryVolume(path).RootPath;
}

bool ForceFolder(const QString& path) {
  // A path without a volume root is refused before anything is created. mkpath makes the missing
  // parents and also answers true when the folder is already there.
  if (ExtractFileDrive(path).isEmpty()) return false;
  return QDir().mkpath(path);
}

QString ExpandLongPath(const QString& path) {
  const QString stripped = StripTrailingDelimiters(path);
  if (stripped.isEmpty()) {
    // Empty input, or input made only of delimiters, is looked up as "/" only when it was
    // absolute.
    if (!IsAbsoluteDiskPath(path)) return {};
  }
  const QFileInfo info(stripped.isEmpty() ? QStringLiteral("/") : stripped);
  if (!info.exists()) return {};
  QString expanded = QDir::cleanPath(info.absoluteFilePath());
  // The result is absolute, cleaned and without a trailing delimiter, except for "/" itself.
  if (expanded != QLatin1String("/")) expanded = StripTrailingDelimiters(expanded);
  // A result longer than 1024 bytes in UTF-8 is given up as empty.
  if (expanded.toUtf8().size() > 1024) return {};
  return expanded;
}

QString GetShortPath(const QString& path) {
  return ExpandLongPath(path);
}

bool GetVolumeRecord(const QString& path, TDriveInfoRec& record) {
  record = TDriveInfoRec();
  try {
    const platform::TVolumeFacts facts = platform::QueryVolume(path);
    record.RootPath = facts.RootPath;
    // The record starts reset, so a failed call leaves no facts from an earlier one.
    if (record.RootPath.isEmpty()) return false;
    record.DriveType = facts.DriveType;
    if (facts.Mounted && facts.DriveType != DRIVE_NO_ROOT_DIR) {
      record.VolumeSerial = facts.Serial;
      record.VolumeName = facts.Label;
      return true;
    }
    // An unmounted volume still reports RootPath and DriveType, but with serial -1, the name
    // "Unknown" and false.
    record.VolumeSerial = -1;
    record.VolumeName = UnknownText();
    return false;
  } catch (...) {
    return false;
  }
}

namespace {

// Local time of a UTC instant through the C library's zone rules, which are read once: the
// same conversion as QDateTime::toLocalTime without looking the zone up again each time, which
// a folder scan would otherwise pay for every file.
bool LocalMSecs(int64_t utcMSecs, int64_t& localMSecs) {
  // Division rounds toward minus infinity, so -1 ms falls in second -1 rather than 0, and the
  // offset is taken for the second that holds the instant.
  const int64_t secs = utcMSecs >= 0 ? utcMSecs / 1000 : -((-utcMSecs + 999) / 1000);
  int64_t offset = 0;
  if (!platform::LocalTimeOffset(secs, offset)) return false;
  localMSecs = utcMSecs + offset * 1000;
  return true;
}

}  // namespace

double QDateTimeToDateTime(const QDateTime& value) {
  if (!value.isValid()) return 0.0;
  // Only UTC values take the fast path; other values, or a failed offset lookup, go through
  // toLocalTime below.
  if (value.timeSpec() == Qt::UTC) {
    int64_t local = 0;
    if (LocalMSecs(value.toMSecsSinceEpoch(), local)) {
      constexpr int64_t kMsPerDay = 86400000;
      constexpr int64_t kEpochToUnix = 25569;  // days from 1899-12-30 to 1970-01-01
      int64_t day = local / kMsPerDay;
      int64_t msOfDay = local % kMsPerDay;
      // The split is made a floor division. Local -21600000 ms (1969-12-31 18:00) becomes day -1
      // with 64800000 ms, which gives 25568 + 0.75 = 25568.75.
      if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --day;
      }
      const double days = static_cast<double>(day + kEpochToUnix);
      const double fraction = static_cast<double>(msOfDay) / kMsecsPerDay;
      return days >= 0 ? days + fraction : days - fraction;
    }
  }
  const QDateTime local = value.toLocalTime();
  const double days = static_cast<double>(kDateTimeEpoch.daysTo(local.date()));
  const double fraction = local.time().msecsSinceStartOfDay() / kMsecsPerDay;
  // Before the epoch the whole part counts backwards while the time of day still counts forward.
  return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeToQDateTime(double value) {
  // Zero, NaN, infinities and values beyond ±3.0e6 days give an invalid QDateTime.
  if (value == 0.0 || !std::isfinite(value) || std::fabs(value) > 3.0e6) return {};
  const double whole = std::trunc(value);
  // The fraction is read from the absolute value: -1.5 gives day -1 at 12:00, which is 1899-12-29
  // 12:00, matching how QDateTimeToDateTime writes it.
  int64_t msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
  int64_t days = static_cast<int64_t>(whole);
  // Rounding can reach a full day. 1.9999999999 rounds to 86400000 ms, so it moves to day 2 at
  // 00:00; a negative value moves one day further from the epoch.
  if (msecs >= static_cast<int64_t>(kMsecsPerDay)) {
    msecs -= static_cast<int64_t>(kMsecsPerDay);
    days += whole >= 0 ? 1 : -1;
  }
  return QDateTime(kDateTimeEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)),
                   Qt::LocalTime);
}

double FileTimeToDateTime(int64_t fileTime) {
  try {
    if (fileTime < 0) throw EFileFunctionsError(QStringLiteral("パラメータが間違っています。"));
    // Ticks of 100 ns since 1601 become milliseconds since 1970: 116444736000000000 gives 0, that
    // is 1970-01-01 00:00 UTC, then converted to local days.
    const int64_t msecs = (fileTime - kFileTimeUnixOffset) / 10000;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!utc.isValid()) throw EFileFunctionsError(QStringLiteral("パラメータが間違っています。"));
    return QDateTimeToDateTime(utc);
  } catch (const ENorkaException& e) {
    // The EFileFunctionsError thrown just above is caught here too, so its text arrives wrapped
    // once under this function's name.
    RaiseWrapped(QStringLiteral("FileTimeToDateTimeEx"), e);
  }
}

double GetFileUpdateDateTime(const QString& path) {
  try {
    // Only an existing regular file counts; this platform has no sharing locks to test, and a
    // read-only photo must still answer its time, so the file is opened for reading.
    platform::TFileFacts facts;
    const bool known = [&] {
      const platform::TFileHandle file = OpenRegularFile(path, platform::ofRead);
      return file.Valid() && platform::FactsOf(file, facts);
    }();
    if (!known)
      throw EFileFunctionsError(
          QStringLiteral("ファイルのオープンに失敗しました。( %1 )").arg(path));
    // Millisecond precision. Going through ticks reuses FileTimeToDateTime, so an error from it
    // reaches the caller wrapped twice, first under FileTimeToDateTimeEx and then under
    // GetFileUpdateDateTime.
    const int64_t msecs = facts.WriteTime.Msecs();
    const int64_t ticks = msecs * 10000 + kFileTimeUnixOffset;
    return FileTimeToDateTime(ticks);
  } catch (const ENorkaException& e) {
    RaiseWrapped(QStringLiteral("GetFileUpdateDateTime"), e);
  }
}

uint32_t GetShellAttributes(const QString& path) {
  if (path.isEmpty()) return 0;
  // An empty or missing path gives 0, and a path made only of delimiters is looked up as "/".
  const QFileInfo plain(StripTrailingDelimiters(path).isEmpty() ? QStringLiteral("/")
                                                                : StripTrailingDelimiters(path));
  if (!plain.exists()) return 0;
  // Every existing entry gets these three flags; folder and copy flags depend on the entry itself.
  uint32_t flags = SFGAO_FILESYSTEM | SFGAO_HASPROPSHEET | SFGAO_CANLINK;
  if (plain.isDir()) flags |= SFGAO_FOLDER;
  if (plain.isReadable()) flags |= SFGAO_CANCOPY;
  // Moving, renaming and deleting change the parent folder; a mount point cannot be moved.
  const QString clean = QDir::cleanPath(plain.absoluteFilePath());
  // The cleaned absolute path is compared with its volume's root path to find a mount point.
  const bool isVolumeRoot = platform::QueryVolume(clean).RootPath == clean;
  const QFileInfo parent(QFileInfo(clean).path());
  if (!isVolumeRoot && parent.isWritable())
    flags |= SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
  return flags;
}

bool IsFileSystemFolder(const QString& path) {
  const uint32_t flags = GetShellAttributes(path);
  return (flags & SFGAO_FILESYSTEM) != 0 && (flags & SFGAO_FOLDER) != 0;
}

namespace {
bool FolderHasFlag(const QString& path, uint32_t flag) {
  const uint32_t flags = GetShellAttributes(path);
  // Only file system folders can answer true, so every CanShell check is false for a regular file.
  return (flags & SFGAO_FILESYSTEM) != 0 && (flags & SFGAO_FOLDER) != 0 && (flags & flag) != 0;
}
}  // namespace

bool CanShellCopy(const QString& path) {
  return FolderHasFlag(path, SFGAO_CANCOPY);
}
bool CanShellMove(const QString& path) {
  return FolderHasFlag(path, SFGAO_CANMOVE);
}
bool CanShellDelete(const QString& path) {
  return FolderHasFlag(path, SFGAO_CANDELETE);
}
bool CanShellRename(const QString& path) {
  return FolderHasFlag(path, SFGAO_CANRENAME);
}

bool CanCopyFolderTo(const QString& source, const QString& target) {
  // The target must be an existing folder and must not lie inside the source, which would copy a
  // tree into itself.
  return CanShellCopy(source) && IsFileSystemFolder(target) && !IsInsidePath(source, target);
}

bool CanMoveFolderTo(const QString& source, const QString& target) {
  return CanShellMove(source) && IsFileSystemFolder(target) && !IsInsidePath(source, target);
}

int GetSysIconIndex(const QString& path, bool open) {
  return -1;
}

bool OpenExplorerAt(QObject* owner, const QString& folder) {
  // The next three calls hand the work to the platform's desktop services and return what they
  // report.
  return platform::DesktopServices()->OpenFolder(owner, folder);
}

bool OpenWithShell(QObject* owner, const QString& file) {
  return platform::DesktopServices()->OpenFile(owner, file);
}

bool ShowProperties(QObject* owner, const QString& file) {
  return platform::DesktopServices()->ShowProperties(owner, file);
}

}  // namespace marlo::core
