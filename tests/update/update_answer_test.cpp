// The check request's body, the answer rules and the settings of the update service.
#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QRegularExpression>

#include "update/update_request.h"
#include "update/update_settings.h"
#include "update_standin.h"

namespace marlo::update {
namespace {

TEST(UpdateCheckBody, IsTheFixedJsonText) {
  // The body is compared byte for byte. Key order, the bare boolean and the lack of spaces are
  // therefore all required.
  EXPECT_EQ(
      BuildUpdateCheckBody(QStringLiteral("1.0.0"), true, QStringLiteral("00-1A-2B-3C-4D-5E")),
      QByteArray(R"({"version":"1.0.0","isStartUp":true,"cid":"00-1A-2B-3C-4D-5E"})"));
  // Without an adapter, kNoAdapterClientId is sent as the cid and must appear as "0-0-0-0-0-0".
  EXPECT_EQ(BuildUpdateCheckBody(QStringLiteral("2.1"), false, kNoAdapterClientId),
            QByteArray(R"({"version":"2.1","isStartUp":false,"cid":"0-0-0-0-0-0"})"));
}

TEST(UpdateCheckBody, ClientIdentifierIsOneAdapterAddressOrTheZeroText) {
  // The identifier depends on the machine, so only its form is checked: six upper-case hex pairs
  // joined by hyphens, or the no-adapter text.
  const QString cid = ClientIdentifier();
  const QRegularExpression address(QStringLiteral("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$"));
  EXPECT_TRUE(cid == kNoAdapterClientId || address.match(cid).hasMatch()) << cid.toStdString();
  // Every non-empty line AdapterAddressText returns must be in that same six-pair form.
  for (const QString& line : AdapterAddressText().split(u'\n', Qt::SkipEmptyParts))
    EXPECT_TRUE(address.match(line).hasMatch()) << line.toStdString();
}

// One case: an answer text and the address DownloadAddressFromAnswer must return for it. The
// address is empty when nothing is offered.
struct TAnswerCase {
  const char* Answer;
  const char* Address;
};

class UpdateAnswer : public ::testing::TestWithParam<TAnswerCase> {};

TEST_P(UpdateAnswer, GivesTheAddressOnlyForAnOfferedUpdate) {
  EXPECT_EQ(DownloadAddressFromAnswer(QString::fromUtf8(GetParam().Answer)),
            QString::fromUtf8(GetParam().Address));
}

// Accepted offers come first, with capitals, quotes and spacing varied. They are followed by
// answers that must yield nothing: empty url, false, another code, the error-code text, empty or
// malformed text, and an unterminated string.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAnswer,
    ::testing::Values(
        TAnswerCase{R"({"code":200,"hasUpdate":true,"url":"https://h/i.exe","errorCode":0})",
                    "https://h/i.exe"},
        // hasUpdate written in capitals, quoted or not, keys in other case
        TAnswerCase{R"({"code":200,"hasUpdate":TRUE,"url":"https://h/i.exe"})", "https://h/i.exe"},
        TAnswerCase{R"({"CODE":"200","HasUpdate":"True","URL":"https://h/i.exe"})",
                    "https://h/i.exe"},
        TAnswerCase{R"( { "code" : 200 , "hasUpdate" : true , "url" : "https://h/i.exe" } )",
                    "https://h/i.exe"},
        // no update: empty url, false, another code, an error text, nothing usable
        TAnswerCase{R"({"code":200,"hasUpdate":true,"url":""})", ""},
        TAnswerCase{R"({"code":200,"hasUpdate":true})", ""},
        TAnswerCase{R"({"code":200,"hasUpdate":false,"url":"https://h/i"})", ""},
        TAnswerCase{R"({"code":500,"hasUpdate":true,"url":"https://h/i"})", ""},
        TAnswerCase{R"({"errorCode":500})", ""}, TAnswerCase{"", ""},
        TAnswerCase{"not json at all", ""}, TAnswerCase{"{{{,,,:::}}}", ""},
        TAnswerCase{R"({"code":200,"hasUpdate":"true)", ""}));

TEST(UpdateAnswerMembers, KeepTheTextAfterTheFirstColon) {
  // The address keeps its own colons; the quotes around it go.
  const auto members =
      ParseUpdateAnswer(QStringLiteral(R"({"url":"https://h:8443/a","errorCode":12})"));
  // Each member is split at its first colon only, so "https:" and ":8443" stay inside the value.
  // The surrounding quotes are removed.
  EXPECT_EQ(members.value(QStringLiteral("url")), QStringLiteral("https://h:8443/a"));
  // Keys are looked up in lower case, so "errorCode" is found as "errorcode". A number comes back
  // as its text.
  EXPECT_EQ(members.value(QStringLiteral("errorcode")), QStringLiteral("12"));
}

TEST(UpdateSettingsTest, DefaultsAndValidOverridesOfTheMachineHive) {
  using test::TUpdateStandin;
  // Empty hive values must give the defaults. Running clear at both ends keeps the overrides from
  // reaching other tests.
  const auto clear = [] {
    for (const QString& name : {kUpdateHostValue, kUpdatePathValue, kUpdateApiKeyValue})
      TUpdateStandin::SetHiveValue(name, QString());
  };
  clear();
  TUpdateSettings settings = UpdateSettings();
  EXPECT_EQ(settings.Host, QString::fromLatin1(kUpdateDefaultHost));
  EXPECT_EQ(settings.Path, QStringLiteral("/marlo/update/check"));
  EXPECT_EQ(settings.ApiKey, QString::fromLatin1(kUpdateDefaultApiKey));
  // The default key must itself pass the same check applied to overrides.
  EXPECT_TRUE(IsValidUpdateApiKey(settings.ApiKey));
  EXPECT_EQ(settings.CheckUrl(), QStringLiteral("https://") +
                                     QString::fromLatin1(kUpdateDefaultHost) +
                                     QStringLiteral("/marlo/update/check"));

  TUpdateStandin::SetHiveValue(kUpdateHostValue, QStringLiteral("updates.example.org:8443"));
  TUpdateStandin::SetHiveValue(kUpdatePathValue, QStringLiteral("/v2/check"));
  TUpdateStandin::SetHiveValue(kUpdateApiKeyValue,
                               QStringLiteral("abcdefghij0123456789ABCDEFGHIJ0123456789"));
  settings = UpdateSettings();
  EXPECT_EQ(settings.CheckUrl(), QStringLiteral("https://updates.example.org:8443/v2/check"));
  EXPECT_EQ(settings.ApiKey, QStringLiteral("abcdefghij0123456789ABCDEFGHIJ0123456789"));

  // Malformed overrides fall back to the defaults, one by one.
  TUpdateStandin::SetHiveValue(kUpdateHostValue, QStringLiteral("evil.example/path?x"));
  TUpdateStandin::SetHiveValue(kUpdatePathValue, QStringLiteral("no-slash"));
  TUpdateStandin::SetHiveValue(kUpdateApiKeyValue, QStringLiteral("short-key"));
  // Each malformed value is replaced by its own default, independently of the others: a host
  // carrying a path and query, a path without a leading slash, and a key that is too short.
  settings = UpdateSettings();
  EXPECT_EQ(settings.Host, QString::fromLatin1(kUpdateDefaultHost));
  EXPECT_EQ(settings.Path, QStringLiteral("/marlo/update/check"));
  EXPECT_EQ(settings.ApiKey, QString::fromLatin1(kUpdateDefaultApiKey));
  clear();
}

// Only exactly 40 characters pass. A hyphen or a non-ASCII letter such as é in place of the last
// character fails.
TEST(UpdateSettingsTest, KeyIsFortyLettersAndDigits) {
  EXPECT_TRUE(IsValidUpdateApiKey(QString(40, u'a')));
  EXPECT_FALSE(IsValidUpdateApiKey(QString(39, u'a')));
  EXPECT_FALSE(IsValidUpdateApiKey(QString(41, u'a')));
  EXPECT_FALSE(IsValidUpdateApiKey(QString(39, u'a') + u'-'));
  EXPECT_FALSE(IsValidUpdateApiKey(QString(39, u'a') + QChar(0x00E9)));
}

TEST(UpdateRequestRules, RefusesPlainHttpAndOverlongAddressesWithoutSending) {
  // A refusal is given in the same JSON shape as a network error, using ProtocolUnknownError's
  // number.
  const QString refused =
      QStringLiteral("{\"errorCode\":%1}").arg(int(QNetworkReply::ProtocolUnknownError));
  // Port 1 on localhost would produce a connection-refused number if anything were sent. Getting
  // the refusal code instead shows the request was stopped first.
  EXPECT_EQ(SendUpdateRequest(QStringLiteral("http://localhost:1/marlo/update/check"), "{}",
                              QString(40, u'a')),
            refused);
  EXPECT_EQ(SendUpdateRequest(QStringLiteral("ftp://localhost/x"), "{}", QString(40, u'a')),
            refused);
  // An address of over 2100 characters is refused the same way.
  EXPECT_EQ(SendUpdateRequest(QStringLiteral("https://localhost/") + QString(2100, u'a'), "{}",
                              QString(40, u'a')),
            refused);
  // The refusal text has no url, so it can never start a download.
  EXPECT_TRUE(DownloadAddressFromAnswer(refused).isEmpty());
}

}  // namespace
}  // namespace marlo::update
