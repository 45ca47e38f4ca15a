/*
 * Performs the update check. CheckForUpdateEx builds a small JSON body from the build version, the
 * start-up flag and a client identifier taken from the first usable hardware address, sends it
 * with SendUpdateRequest, and extracts a download address from the reply. SendUpdateRequest
 * signals every failure as an {"errorCode":N} text, which IsRequestFailure recognizes. The answer
 * parser is a flat split on commas and colons, so values holding commas or nested objects are not
 * read whole.
 */
#include "update/update_request.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "core/log_file.h"
#include "update/update_settings.h"
#include "update/update_tls.h"

namespace marlo::update {

namespace {

const QString kLogTag = QStringLiteral("TUpdateCheck");

// Example: a 404 reply gives {"errorCode":404}. Qt error numbers and HTTP statuses share this
// form.
QString ErrorCodeText(int code) {
  return QStringLiteral("{\"errorCode\":%1}").arg(code);
}

QString Unquote(const QString& text) {
  QString s = text.trimmed();
  if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"')) return s.mid(1, s.size() - 2);
  // A value with only an opening quote, such as one cut at a comma, loses just that quote.
  if (s.startsWith(u'"')) return s.mid(1);
  return s;
}

}  // namespace

QByteArray BuildUpdateCheckBody(const QString& version, bool isStartUp, const QString& cid) {
  const QString text =
      QStringLiteral("{\"version\":\"%1\",\"isStartUp\":%2,\"cid\":\"%3\"}")
          .arg(version, isStartUp ? QStringLiteral("true") : QStringLiteral("false"), cid);
  return text.toUtf8();
}

QString AdapterAddressText() {
  QStringList lines;
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& adapter : interfaces) {
    if (adapter.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
    const QStringList parts = adapter.hardwareAddress().split(u':', Qt::SkipEmptyParts);
    // Only six-part addresses count; others, and all-zero ones, are skipped.
    if (parts.size() != 6) continue;
    bool allZero = true;
    for (const QString& part : parts) allZero = allZero && part.toInt(nullptr, 16) == 0;
    if (allZero) continue;
    lines << parts.join(u'-').toUpper();
  }
  return lines.join(u'\n');
}

QString ClientIdentifier() {
  const QString first = AdapterAddressText().section(u'\n', 0, 0).trimmed();
  // This is the first qualifying adapter in Qt's interface order, or the fixed fallback identifier
  // when there is none.
  return first.isEmpty() ? kNoAdapterClientId : first;
}

QMap<QString, QString> ParseUpdateAnswer(const QString& text) {
  QMap<QString, QString> members;
  QString body = text.trimmed();
  if (body.startsWith(u'{')) body.remove(0, 1);
  if (body.endsWith(u'}')) body.chop(1);
  const QStringList parts = body.split(u',');
  for (const QString& part : parts) {
    const qsizetype colon = part.indexOf(u':');
    if (colon < 0) continue;
    // Keys are lowercased, so Code and code match, and a later duplicate key replaces an earlier
    // one.
    const QString key = Unquote(part.left(colon)).toLower();
    const QString rawValue = part.mid(colon + 1).trimmed();
    const QString value = rawValue.startsWith(u'"') ? Unquote(rawValue) : rawValue;
    if (!key.isEmpty()) members.insert(key, value);
  }
  return members;
}

QString DownloadAddressFromAnswer(const QString& text) {
  const QMap<QString, QString> members = ParseUpdateAnswer(text);
  // The code member is compared as text, so 200 and "200" both pass but 200.0 does not.
  if (members.value(QStringLiteral("code")) != QStringLiteral("200")) return QString();
  if (members.value(QStringLiteral("hasupdate"))
          .compare(QStringLiteral("true"), Qt::CaseInsensitive) != 0)
    return QString();
  return members.value(QStringLiteral("url"));
}

QString SendUpdateRequest(const QString& url, const QByteArray& body, const QString& apiKey,
                          int totalMs) {
  const QUrl address(url, QUrl::StrictMode);
  // Overlong or non-https addresses are never sent; they come back as a protocol error code.
  if (url.size() > kUpdateMaxAddressLength || !IsHttpsAddress(address))
    return ErrorCodeText(QNetworkReply::ProtocolUnknownError);

  QNetworkRequest request(address);
  request.setSslConfiguration(UpdateSslConfiguration());
  request.setTransferTimeout(kUpdateReceiveTimeoutMs);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // HTTP/2 is disallowed. Redirects are not followed, so a 3xx answer comes back as its status and
  // counts as a failure.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Content-type", "application/json");
  request.setRawHeader("x-api-key", apiKey.toLatin1());
  request.setRawHeader("Cache-Control", "no-cache");
  request.setRawHeader("Pragma", "no-cache");

  QNetworkAccessManager manager;
  manager.setAutoDeleteReplies(false);
  std::unique_ptr<QNetworkReply> reply(body.isEmpty() ? manager.get(request)
                                                      : manager.post(request, body));
  // Qt keeps no more than this of the answer before it stops reading from the connection.
  reply->setReadBufferSize(kUpdateMaxAnswerBytes + 1);
  QEventLoop loop;
  bool tooLong = false, overTime = false;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (reply->bytesAvailable() > kUpdateMaxAnswerBytes ||
        (length.isValid() && length.toLongLong() > kUpdateMaxAnswerBytes)) {
      tooLong = true;
      reply->abort();
    }
  });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    overTime = true;
    reply->abort();
  });
  // A total of 0 or below is clamped to 1 ms.
  deadline.start(std::max(totalMs, 1));
  // Input events are held back during the wait. The loop ends on finished, which an abort from
  // either handler also emits.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  deadline.stop();
  // The deadline is checked before the size limit, so an answer that is both late and too long
  // reports a cancellation.
  if (overTime) {
    core::WriteLogTagged(kLogTag, QStringLiteral("no answer within %1 ms").arg(totalMs));
    return ErrorCodeText(QNetworkReply::OperationCanceledError);
  }
  if (tooLong) {
    core::WriteLogTagged(
        kLogTag, QStringLiteral("answer longer than %1 bytes refused").arg(kUpdateMaxAnswerBytes));
    return ErrorCodeText(QNetworkReply::UnknownContentError);
  }

  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // With no HTTP status there was no response, and the Qt error code is reported instead.
  if (!statusAttribute.isValid()) return ErrorCodeText(static_cast<int>(reply->error()));
  const int status = statusAttribute.toInt();
  if (status != 200) return ErrorCodeText(status);
  if (reply->error() != QNetworkReply::NoError)
    return ErrorCodeText(static_cast<int>(reply->error()));
  // Reads one byte more than allowed, so an answer exactly at the limit passes and a longer one is
  // caught.
  const QByteArray answer = reply->read(kUpdateMaxAnswerBytes + 1);
  if (answer.size() > kUpdateMaxAnswerBytes)
    return ErrorCodeText(QNetworkReply::UnknownContentError);
  return QString::fromUtf8(answer);
}

bool IsRequestFailure(const QString& answer) {
  // The pattern is anchored, so only an answer of exactly this form counts as a failure, not one
  // that merely contains it.
  static const QRegularExpression failure(QStringLiteral("^\\{\"errorCode\":-?[0-9]+\\}$"));
  return failure.match(answer).hasMatch();
}

QString CheckForUpdate(bool isStartUp) {
  return CheckForUpdateEx(isStartUp).Address;
}

TUpdateCheckResult CheckForUpdateEx(bool isStartUp) {
  const TUpdateSettings settings = UpdateSettings();
  const QByteArray body =
      BuildUpdateCheckBody(QStringLiteral(MARLO_VERSION_TEXT), isStartUp, ClientIdentifier());
  const QString answer =
      SendUpdateRequest(settings.CheckUrl(), body, settings.ApiKey,
                        isStartUp ? kUpdateStartUpTotalMs : kUpdateManualTotalMs);
  const QString address = DownloadAddressFromAnswer(answer);
  // The answer is logged as the service gave it; the request's headers (the key) never are.
  core::WriteLogTagged(
      kLogTag, QStringLiteral("%1 %2: %3")
                   .arg(settings.CheckUrl(),
                        isStartUp ? QStringLiteral("(start-up)") : QStringLiteral("(manual)"),
                        answer.left(512)));
  // The second member is true unless SendUpdateRequest failed. An empty address with it true means
  // the service answered without a usable update address.
  return {address, !IsRequestFailure(answer)};
}

}  // namespace marlo::update
