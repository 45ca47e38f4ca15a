/*
 * Builds the TLS configuration used by the update requests: a copy of the default configuration
 * limited to TLS 1.2 or later with peer verification. It also holds a process-wide list of extra
 * trusted authorities, guarded by one mutex.
 */
#include "update/update_tls.h"

#include <mutex>

namespace marlo::update {

namespace {

// Guards the extra certificate list in both the read in UpdateSslConfiguration and the write in
// SetUpdateExtraCaCertificates.
std::mutex ExtraLock;

QList<QSslCertificate>& ExtraCertificates() {
  static QList<QSslCertificate> certificates;
  return certificates;
}

}  // namespace

QSslConfiguration UpdateSslConfiguration() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setProtocol(QSsl::TlsV1_2OrLater);
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  std::lock_guard lock(ExtraLock);
  // Extra authorities are added on top of the default ones, never in place of them.
  if (!ExtraCertificates().isEmpty()) config.addCaCertificates(ExtraCertificates());
  return config;
}

bool IsHttpsAddress(const QUrl& url) {
  return url.isValid() && url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

void SetUpdateExtraCaCertificates(const QList<QSslCertificate>& certificates) {
  std::lock_guard lock(ExtraLock);
  // Replaces the whole list rather than appending, so an empty list removes earlier extras.
  ExtraCertificates() = certificates;
}

}  // namespace marlo::update
