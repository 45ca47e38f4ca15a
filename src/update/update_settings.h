#pragma once

#include <QString>

namespace marlo::update {

// Where the update check goes and how it identifies the program to the service. These are
// settings of the installation with their built-in defaults here, in one place. An installation
// may override each in the machine hive (key SOFTWARE\Dunmarsh\marlo):
//   "UpdateHost"   - host name, optionally followed by ":" and a port ("updates.example.org:8443")
//   "UpdatePath"   - path of the check on that host, beginning with "/"
//   "UpdateApiKey" - the service's API key: exactly 40 letters and digits
// An override that is missing or malformed is ignored. The API key is a secret of the
// installation: it travels only in the request header and is never written to the log or shown.

inline constexpr char kUpdateDefaultHost[] = "update.dunmarsh.example";
inline constexpr char kUpdateDefaultPath[] = "/marlo/update/check";
inline constexpr char kUpdateDefaultApiKey[] = "H7QW1EVYkLdQGO9Ou2gHwWNxRPVbjGJ2ByxwXTd5";

inline const QString kUpdateHostValue = QStringLiteral("UpdateHost");
inline const QString kUpdatePathValue = QStringLiteral("UpdatePath");
inline const QString kUpdateApiKeyValue = QStringLiteral("UpdateApiKey");

struct TUpdateSettings {
  QString Host;
  QString Path;
  QString ApiKey;
  // "https://" + Host + Path: the check is only ever sent over HTTPS.
  QString CheckUrl() const;
};

// The settings in force: each override of the machine hive when valid, else the default. Reads
// the hive on each call; any thread.
TUpdateSettings UpdateSettings();

bool IsValidUpdateHost(const QString& text);
bool IsValidUpdatePath(const QString& text);
bool IsValidUpdateApiKey(const QString& text);

}  // namespace marlo::update
