#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace marlo::update {

// The TLS rules of every request to the update service and of the installer download: HTTPS
// only, TLS 1.2 or later, the peer's certificate checked against the system's trusted
// authorities and the host name checked against the certificate. Certificate errors are never
// ignored: the request fails.

// The configuration for one request. Any thread.
QSslConfiguration UpdateSslConfiguration();

// True when the address is an absolute "https" address (the scheme compared ignoring case).
bool IsHttpsAddress(const QUrl& url);

// Additional authorities trusted besides the system's, for tests that run their own service
// with a certificate made for the test. The program never calls this; empty by default.
// Call before any request is made (not while requests run).
void SetUpdateExtraCaCertificates(const QList<QSslCertificate>& certificates);

}  // namespace marlo::update
