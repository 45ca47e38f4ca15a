/*
 * Turns the album application's construction list into TTesmaroBookShelf records, and converts
 * between its "yyyy-mm-dd" date text and the day-count TDateTime. ListupBookShelf fetches the
 * answer through TNovaApi and parses it. It maps each object element with FromJson and keeps the
 * records the optional match accepts. The helpers in the unnamed namespace read members so that a
 * missing or mistyped member gives zero or empty instead of raising.
 */
#include "bridge/tesmaro_book_shelf.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "bridge/nova_api.h"
#include "qorvix_kijun.h"

namespace qorvix {

namespace {

// This is day 0 of TDateTime. As a function-local static it is built once, on first use.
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
  // Only JSON numbers count; a string such as "12" gives 0.
  return value.isDouble() ? value.toInt() : 0;
}

QJsonObject ObjectOf(const QJsonObject& object, const char* name) {
  // A missing or non-object member gives an empty object, so every nested read on it yields empty
  // or zero.
  return object.value(QLatin1String(name)).toObject();
}

}  // namespace

// Linear search of the table; the first entry with a matching number wins.
QString NumberToKijunName(int32_t number) {
  for (const TQorvixKijunEntry& entry : QorvixKijunTable)
    if (entry.Number == number) return QString::fromUtf8(entry.Name);
  return QString();
}

TDateTime TextToNovaDate(const QString& text) {
  // Only texts of exactly ten characters are read, with fields at fixed offsets 0, 5 and 8, so the
  // separators at offsets 4 and 7 are never checked.
  if (text.size() != 10) return 0;
  const auto part = [&](int from, int count) {
    bool ok = false;
    const int value = text.mid(from, count).toInt(&ok);
    // A non-numeric field becomes 0, which QDate rejects as a year, month or day, so the whole
    // text then gives 0.
    return ok ? value : 0;
  };
  const QDate date(part(0, 4), part(5, 2), part(8, 2));
  if (!date.isValid()) return 0;
  // Whole days only, so the result has no time-of-day fraction. Example: the day after the base
  // gives 1.
  return static_cast<TDateTime>(DateBase().daysTo(date));
}

void DecodeNovaDate(TDateTime date, int& year, int& month, int& day) {
  // floor drops the time of day, and for negative values it moves to the earlier day: -0.5 gives
  // the day before the base.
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
  // Any letter case of "lower" sets the flag; a missing member or any other text leaves it false.
  record.PhotoClassificationLower = StringOf(construction, "photoClassificationPosition")
                                        .compare(QLatin1String("lower"), Qt::CaseInsensitive) == 0;
  return record;
}

void ListupBookShelf(const TBookShelfMatch& match, void* data, TTesmaroBookShelfList& result) {
  result.clear();
  // When the album application is not installed, the list stays empty and no command is run.
  if (!TNovaApi::Installed()) return;
  const QString answer = TNovaApi::ListupKouji().trimmed();
  if (answer.isEmpty()) return;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
  // Unparsable text is treated like an empty answer, not as an error.
  if (error.error != QJsonParseError::NoError) return;
  if (!document.isObject())
    throw TNovaApi::EInnerError(QStringLiteral("get-constructions answer is not a JSON object."));
  // A missing or non-array "constructions" member gives an empty array and so no records.
  for (const QJsonValue element :
       document.object().value(QStringLiteral("constructions")).toArray()) {
    if (!element.isObject()) continue;
    auto record =
        std::make_unique<TTesmaroBookShelf>(TTesmaroBookShelf::FromJson(element.toObject()));
    // An empty match accepts every record; data is handed to the match unchanged.
    if (!match || match(*record, data)) result.push_back(std::move(record));
  }
}

void ListupBookShelfAll(TTesmaroBookShelfList& result) {
  // An empty std::function makes ListupBookShelf keep every construction.
  ListupBookShelf({}, nullptr, result);
}

}  // namespace qorvix
