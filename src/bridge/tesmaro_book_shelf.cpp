#include "bridge/tesmaro_book_shelf.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "bridge/nova_api.h"

namespace qorvix {

namespace {

const QDate& DateBase() {
  static const QDate base(1899, 12, 30);
  return base;
}

QString StringOf(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  return value.isString() ? value.toString() : QString();
}

int32_t IntOf(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  return value.isDouble() ? value.toInt() : 0;
}

QJsonObject ObjectOf(const QJsonObject& object, const char* name) {
  return object.value(QLatin1String(name)).toObject();
}

struct TKijunEntry {
  int32_t Number;
  const char* Name;
};

const TKijunEntry kKijunTable[] = {
    {4, "国交省 営繕 H14.11"},
    {9, "一般土木工事"},
    {15, "農水省 設計 機械 H19.4"},
    {16, "国交省 設計 一般土木 H20.5"},
    {17, "国交省 設計 電気 H22.9"},
    {18, "国交省 設計 機械 H24.12"},
    {25, "国交省 工事 一般土木 H20.5"},
    {26, "国交省 工事 一般土木 H22.9"},
    {27, "国交省 工事 電気 H22.9"},
    {28, "国交省 営繕 H24"},
    {29, "国交省 工事 機械 H24.12"},
    {31, "国交省 営繕 H28"},
    {62, "農水省 工事 機械 H19.4"},
    {70, "農水省 設計 土木 H17.4"},
    {71, "農水省 設計 電気 H17.4"},
    {73, "農水省 工事 土木 H17.4"},
    {74, "農水省 工事 電気 H17.4"},
    {76, "一般建築工事"},
    {80, "農水省 設計 土木 H23.3"},
    {81, "農水省 工事 土木 H23.3"},
    {82, "農水省 設計 電気 H25.3"},
    {83, "農水省 設計 機械 H26.3"},
    {90, "NEXCO H24.7"},
    {301, "首都高 設計 土木 H23.3"},
    {302, "首都高 設計 電気 H23.3"},
    {303, "首都高 設計 機械 H23.3"},
    {304, "首都高 工事 土木 H23.3"},
    {305, "首都高 工事 電気 H23.3"},
    {306, "首都高 工事 機械 H23.3"},
    {511, "国交省 設計 一般土木 H28.3"},
    {521, "国交省 設計 電気 H28.3"},
    {531, "国交省 設計 機械 H28.3"},
    {561, "国交省 工事 一般土木 H28.3"},
    {571, "国交省 工事 電気 H28.3"},
    {581, "国交省 工事 機械 H28.3"},
    {801, "NEXCO H28.7"},
    {802, "NEXCO H29.7"},
};

}  // namespace

QString NumberToKijunName(int32_t number) {
  for (const TKijunEntry& entry : kKijunTable)
    if (entry.Number == number) return QString::fromUtf8(entry.Name);
  return QString();
}

TDateTime TextToNovaDate(const QString& text) {
  if (text.size() != 10) return 0;
  const auto part = [&](int from, int count) {
    bool ok = false;
    const int value = text.mid(from, count).toInt(&ok);
    return ok ? value : 0;
  };
  const QDate date(part(0, 4), part(5, 2), part(8, 2));
  if (!date.isValid()) return 0;
  return static_cast<TDateTime>(DateBase().daysTo(date));
}

void DecodeNovaDate(TDateTime date, int& year, int& month, int& day) {
  const QDate decoded = DateBase().addDays(static_cast<qint64>(std::floor(date)));
  year = decoded.year();
  month = decoded.month();
  day = decoded.day();
}

QString TTesmaroBookShelf::KijunName() const {
  return NumberToKijunName(KijunNo);
}

TTesmaroBookShelf TTesmaroBookShelf::FromJson(const QJsonObject& construction) {
  TTesmaroBookShelf record;
  record.BookShelfName = StringOf(construction, "constructionName");
  record.DataFolderPath = StringOf(construction, "dataFolder");
  record.KoiujiID = IntOf(construction, "constructionId");
  record.Nendo = IntOf(construction, "year");
  const QJsonObject knack = ObjectOf(construction, "knack");
  record.KijunNo = IntOf(knack, "knackId");
  record.KnackName = StringOf(knack, "knackName");
  record.KoujiNumber = StringOf(construction, "constructionNumber");
  record.StartDT = TextToNovaDate(StringOf(construction, "startDate"));
  record.FinishDT = TextToNovaDate(StringOf(construction, "endDate"));
  record.LastShowBookrackId = StringOf(construction, "lastShownBookrackId");
  const QJsonObject contractee = ObjectOf(construction, "contractee");
  record.Hachusha = StringOf(contractee, "contracteeName");
  record.HachushaCode = StringOf(contractee, "contracteeCode");
  const QJsonObject contractor = ObjectOf(construction, "contractor");
  record.Juchuusha = StringOf(contractor, "contractorName");
  record.JuchuushaCode = StringOf(contractor, "contractorCode");
  record.PhotoClassificationLower = StringOf(construction, "photoClassificationPosition")
                                        .compare(QLatin1String("lower"), Qt::CaseInsensitive) == 0;
  return record;
}

void ListupBookShelf(const TBookShelfMatch& match, void* data, TTesmaroBookShelfList& result) {
  result.clear();
  if (!TNovaApi::Installed()) return;
  const QString answer = TNovaApi::ListupKouji().trimmed();
  if (answer.isEmpty()) return;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return;
  if (!document.isObject())
    throw TNovaApi::EInnerError(QStringLiteral("get-constructions answer is not a JSON object."));
  for (const QJsonValue element :
       document.object().value(QStringLiteral("constructions")).toArray()) {
    if (!element.isObject()) continue;
    auto record =
        std::make_unique<TTesmaroBookShelf>(TTesmaroBookShelf::FromJson(element.toObject()));
    if (!match || match(*record, data)) result.push_back(std::move(record));
  }
}

void ListupBookShelfAll(TTesmaroBookShelfList& result) {
  ListupBookShelf({}, nullptr, result);
}

}  // namespace qorvix
