#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace marlo::update {

// The update check request and its answer. UI-thread side: SendUpdateRequest blocks its caller
// (it runs a local event loop without user input) for at most the receive timeout.

inline constexpr int kUpdateReceiveTimeoutMs = 5000;
// The whole check, however the service trickles its answer: short at start-up, where nobody
// asked for it, longer when the user did.
inline constexpr int kUpdateStartUpTotalMs = 10000;
inline constexpr int kUpdateManualTotalMs = 30000;
// An answer is a small JSON object; anything longer is no answer of the service.
inline constexpr qint64 kUpdateMaxAnswerBytes = 64 * 1024;
inline constexpr int kUpdateMaxAddressLength = 2055;
inline const QString kNoAdapterClientId = QStringLiteral("0-0-0-0-0-0");

// The JSON body {"version":"…","isStartUp":true|false,"cid":"…"} as UTF-8.
QByteArray BuildUpdateCheckBody(const QString& version, bool isStartUp, const QString& cid);

// The hardware addresses of the machine's network adapters (loopback and adapters without an
// address left out), one line each, six upper-case hexadecimal pairs joined by "-". Any thread.
QString AdapterAddressText();
// The first line of AdapterAddressText, trimmed, or "0-0-0-0-0-0" when there is none.
QString ClientIdentifier();

// The members of a flat JSON answer: the outer braces removed, split at every ",", each part at
// its first ":", quotes around keys and quoted values removed. Keys are lower-cased so that
// lookups ignore case. Never raises; text that is no object gives what can be split out of it.
QMap<QString, QString> ParseUpdateAnswer(const QString& text);
// The installer's address when the answer says "code" 200, "hasUpdate" true (ignoring case) and
// has a non-empty "url"; empty otherwise.
QString DownloadAddressFromAnswer(const QString& text);

// Sends the request: POST of the body (GET when empty) with "Content-type: application/json" and
// the "x-api-key" header, no cache. Returns the answer text on status 200, else the text
// {"errorCode":N} with the HTTP status, or with the network error number when no status came
// (an address that is not https or longer than 2055 characters is refused that way too). The
// request ends after totalMs whatever the service does (OperationCanceledError), and an answer
// longer than kUpdateMaxAnswerBytes is refused (UnknownContentError) without being kept.
// UI thread (or any thread with an event loop of its own).
QString SendUpdateRequest(const QString& url, const QByteArray& body, const QString& apiKey,
                          int totalMs = kUpdateManualTotalMs);

// True when the text is what SendUpdateRequest answers for a request that got no answer of the
// service ({"errorCode":N}: a network error or an HTTP status other than 200).
bool IsRequestFailure(const QString& answer);

// The outcome of the whole check: the installer's address (empty without an update), and
// whether the service answered at all (false: the check failed, which says nothing about
// newer versions).
struct TUpdateCheckResult {
  QString Address;
  bool Reached = false;
};

// The whole check: builds the request from the settings, the program's version and the client
// identifier, sends it, logs the outcome (never the key) and returns the installer's address, or
// empty when there is no update or the service could not be reached. UI thread.
QString CheckForUpdate(bool isStartUp);
// The same, telling an unreachable service apart from "no newer version".
TUpdateCheckResult CheckForUpdateEx(bool isStartUp);

}  // namespace marlo::update
