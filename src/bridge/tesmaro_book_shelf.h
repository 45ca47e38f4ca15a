#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qorvix {

// Day count since 1899-12-30, fraction the time of day; 0 means unknown.
using TDateTime = double;

// One construction (bookshelf) of the album application.
struct TTesmaroBookShelf {
  QString BookShelfName;
  QString DataFolderPath;
  int32_t DataFolderNum = 0;
  int32_t KoiujiID = 0;
  int32_t Nendo = 0;
  int32_t KijunNo = 0;
  QString KnackName;
  QString KoujiNumber;
  TDateTime StartDT = 0;
  TDateTime FinishDT = 0;
  QString LastShowBookrackId;
  QString Hachusha;
  QString HachushaCode;
  QString Juchuusha;
  QString JuchuushaCode;
  bool PhotoClassificationLower = false;

  // The standard's name from the table, not the received knack name.
  QString KijunName() const;

  // A member that is missing or of another kind leaves its field at zero or empty.
  static TTesmaroBookShelf FromJson(const QJsonObject& construction);
};

using TTesmaroBookShelfList = std::vector<std::unique_ptr<TTesmaroBookShelf>>;
using TBookShelfMatch = std::function<bool(const TTesmaroBookShelf& record, void* data)>;

// Fills the list with the constructions the match accepts, in the album application's order.
// Empty when the album application is not installed or the answer is empty or not JSON; raises
// for an answer that is JSON but not an object, and passes command errors on.
void ListupBookShelf(const TBookShelfMatch& match, void* data, TTesmaroBookShelfList& result);
void ListupBookShelfAll(TTesmaroBookShelfList& result);

// Display name of an electronic-delivery standard number; empty for unknown numbers.
QString NumberToKijunName(int32_t number);

// "yyyy-mm-dd" (any separators, exactly ten characters) to a date; 0 when not a valid date.
TDateTime TextToNovaDate(const QString& text);
// Year, month and day of a date; date 0 gives 1899, 12, 30.
void DecodeNovaDate(TDateTime date, int& year, int& month, int& day);

}  // namespace qorvix
