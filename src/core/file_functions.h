#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringView>
#include <cstdint>

#include "platform/exception.h"
#include "platform/special_folders.h"

namespace marlo::core {

MARLO_DECLARE_EXCEPTION(EFileFunctionsError, ENorkaException);

// The delimiter of disk paths on this platform. Album and registration paths are not disk paths
// and keep their backslash; the delimiter helpers take it as an argument for them.
inline constexpr QChar kPathDelimiter = QLatin1Char('/');

// Drive-type codes of the volume record (stored in data files, so the values are fixed).
inline constexpr int32_t DRIVE_UNKNOWN = 0;
inline constexpr int32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr int32_t DRIVE_REMOVABLE = 2;
inline constexpr int32_t DRIVE_FIXED = 3;
inline constexpr int32_t DRIVE_REMOTE = 4;
inline constexpr int32_t DRIVE_CDROM = 5;
inline constexpr int32_t DRIVE_RAMDISK = 6;

// The volume that holds a path. RootPath is the mount point of its file system ("/" for the root
// file system, else without trailing delimiter).
struct TDriveInfoRec {
  int32_t DriveType = 0;
  int32_t VolumeSerial = 0;
  QString VolumeName;
  QString RootPath;
};

// Shell attribute flags answered by GetShellAttributes (the values the folder views test).
inline constexpr uint32_t SFGAO_CANCOPY = 0x00000001;
inline constexpr uint32_t SFGAO_CANMOVE = 0x00000002;
inline constexpr uint32_t SFGAO_CANLINK = 0x00000004;
inline constexpr uint32_t SFGAO_CANRENAME = 0x00000010;
inline constexpr uint32_t SFGAO_CANDELETE = 0x00000020;
inline constexpr uint32_t SFGAO_HASPROPSHEET = 0x00000040;
inline constexpr uint32_t SFGAO_FOLDER = 0x20000000;
inline constexpr uint32_t SFGAO_FILESYSTEM = 0x40000000;

// Everything here is stateless and may be called from any thread.

// Special folders by their shell identifier (CSIDL_APPDATA, CSIDL_MYPICTURES, CSIDL_DESKTOP...);
// empty when unknown.
QString GetSpecialFolder(int id);
QString GetComputerNameText();
QString GetUserNameText();

QString StripLeadingDelimiters(const QString& path, QChar delimiter = kPathDelimiter);
QString StripTrailingDelimiters(const QString& path, QChar delimiter = kPathDelimiter);
// As StripTrailingDelimiters, but a volume's root keeps its delimiter ("/", "C:/").
QString StripTrailingDelimitersKeepingRoot(const QString& path);
QString WithLeadingDelimiter(const QString& path, QChar delimiter = kPathDelimiter);
QString WithTrailingDelimiter(const QString& path, QChar delimiter = kPathDelimiter);
// Replaces each of  " * ? \ / : < > |  by "-".
QString ReplaceInvalidFileNameChars(const QString& name);

// Orders two names with the user's locale ignoring case (<0, 0, >0). For sorting only: the
// collator also treats full-width and half-width forms, or hiragana and katakana, as equal, so it
// must never decide whether two names are the same thing. Thread-safe.
int CompareText(const QString& a, const QString& b);
// The one identity rule for names that identify things (album siblings, album paths, project
// names and their destination keys): equal ignoring the case of ASCII letters only, every other
// character compared exactly. "A" and "a" are one name; "A" and "Ａ", "Ａ" and "ａ", "1" and "１",
// "ア" and "ｱ", "あ" and "ア" are two.
bool SameNameText(const QString& a, const QString& b);
// Orders disk names: like CompareText, and names equal ignoring case by exact comparison, so that
// it answers 0 only for identical names (the file systems here are case-sensitive).
int CompareFileNames(const QString& a, const QString& b);

// Disk paths are identified exactly (see CompareFileNames); trailing delimiters do not count.
bool SamePath(const QString& a, const QString& b);
// True when path lies strictly below base.
bool IsInsidePath(const QString& base, const QString& path);

// The length of the root that an absolute disk path starts with: 1 for "/" here; 3 for "C:/" and
// the length of "//server/share/" on Windows (either slash). 0 for a relative path (on Windows
// also for "/x", which names a place on the current drive).
qsizetype PathRootLength(QByteArrayView path);
qsizetype PathRootLength(QStringView path);
inline bool IsAbsoluteDiskPath(QStringView path) {
  return PathRootLength(path) > 0;
}

// The mount point of the file system that holds an absolute disk path, without trailing
// delimiter except for "/"; empty for a relative or empty path.
QString ExtractFileDrive(const QString& path);
// Creates the folder with all missing parents; false for a path without drive part.
bool ForceFolder(const QString& path);
// The absolute, clean form of an existing path without trailing delimiter; empty when it does not
// exist or is longer than 1024 bytes.
QString ExpandLongPath(const QString& path);
// This platform has no short names: the absolute form of an existing path, empty otherwise.
QString GetShortPath(const QString& path);

// Fills the record for the volume that holds the path. A path that does not exist gives
// drive type 1, serial -1 and "Unknown" and false; a path without drive part a cleared record and
// false. Never raises.
bool GetVolumeRecord(const QString& path, TDriveInfoRec& record);

// Date-times are days since 1899-12-30 in a double, the fraction the local time of day.
double QDateTimeToDateTime(const QDateTime& value);
QDateTime DateTimeToQDateTime(double value);
// A file time (100-ns ticks since 1601-01-01 UTC) as a local date-time. Raises EFileFunctionsError.
double FileTimeToDateTime(int64_t fileTime);
// The last-write time of an existing file as a local date-time. Raises EFileFunctionsError.
double GetFileUpdateDateTime(const QString& path);

uint32_t GetShellAttributes(const QString& path);
bool IsFileSystemFolder(const QString& path);
bool CanShellCopy(const QString& path);
bool CanShellMove(const QString& path);
bool CanShellDelete(const QString& path);
bool CanShellRename(const QString& path);
bool CanCopyFolderTo(const QString& source, const QString& target);
bool CanMoveFolderTo(const QString& source, const QString& target);
// Icons come from the user interface's icon provider here: always -1.
int GetSysIconIndex(const QString& path, bool open);

// Desktop commands through the installed desktop services (platform/desktop_services.h). The
// owner is the window the command belongs to, or null. Call on the UI thread.
bool OpenExplorerAt(QObject* owner, const QString& folder);
bool OpenWithShell(QObject* owner, const QString& file);
bool ShowProperties(QObject* owner, const QString& file);

}  // namespace marlo::core
