/*
 * Reads the update service's host, path and API key from the machine settings and checks each one.
 * A value that is missing or malformed falls back to its built-in default. Each validator rejects
 * empty text, so an empty read falls back too. CheckUrl joins the host and path into one https
 * address.
 */
#include "update/update_settings.h"

#include <QUrl>

#include "core/machine_settings.h"

namespace marlo::update {

namespace {

bool IsAsciiLetterOrDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

QString TUpdateSettings::CheckUrl() const {
  return QStringLiteral("https://") + Host + Path;
}

// Two checks are applied in turn. First, only ASCII letters, digits, ".", "-", ":" and the
// brackets of an IPv6 literal are allowed, which already rules out "@", "/" and spaces. Second, a
// strict parse must give a non-empty host and nothing after it but "/". So ":443" alone fails, and
// "updates.example.org:8443" passes.
bool IsValidUpdateHost(const QString& text) {
  if (text.isEmpty() || text.size() > 255) return false;
  for (QChar c : text) {
    if (!IsAsciiLetterOrDigit(c) && c != u'.' && c != u'-' && c != u':' && c != u'[' && c != u']')
      return false;
  }
  // The host must survive as the authority of an address, port included, and nothing more.
  const QUrl url(QStringLiteral("https://") + text + QStringLiteral("/"), QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty() && url.path() == QStringLiteral("/");
}

// An empty text fails the leading "/" test. Spaces, control and non-ASCII characters are refused,
// as are "?" and "#", so the path cannot carry a query or fragment.
bool IsValidUpdatePath(const QString& text) {
  if (!text.startsWith(u'/') || text.size() > 1024) return false;
  for (QChar c : text) {
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == u'?' || c == u'#') return false;
  }
  return true;
}

// Exactly 40 ASCII letters or digits; anything shorter, longer or with other characters falls back
// to the default.
bool IsValidUpdateApiKey(const QString& text) {
  if (text.size() != 40) return false;
  for (QChar c : text) {
    if (!IsAsciiLetterOrDigit(c)) return false;
  }
  return true;
}

// Each of the three values is read and validated on its own, so a bad host override does not
// discard a good path or key override.
TUpdateSettings UpdateSettings() {
  TUpdateSettings settings;
  const QString host = core::ReadMachineSetting(kUpdateHostValue);
  settings.Host = IsValidUpdateHost(host) ? host : QString::fromLatin1(kUpdateDefaultHost);
  const QString path = core::ReadMachineSetting(kUpdatePathValue);
  settings.Path = IsValidUpdatePath(path) ? path : QString::fromLatin1(kUpdateDefaultPath);
  const QString key = core::ReadMachineSetting(kUpdateApiKeyValue);
  settings.ApiKey = IsValidUpdateApiKey(key) ? key : QString::fromLatin1(kUpdateDefaultApiKey);
  return settings;
}

}  // namespace marlo::update
