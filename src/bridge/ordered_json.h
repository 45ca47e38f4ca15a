#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace qorvix {

// A JSON object that keeps its members in the order they were added. The album application may
// read its input files in order, while QJsonObject sorts its keys, so every input the library
// writes is built from these. Plain values; not shared between threads.
class TOrderedJsonObject {
 public:
  // Appends a member (a key given twice is written twice; callers never do that).
  TOrderedJsonObject& Insert(const QString& key, const QJsonValue& value);
  TOrderedJsonObject& Insert(const QString& key, const TOrderedJsonObject& value);

  QStringList Keys() const { return FKeys; }
  // Compact UTF-8 JSON text, members in insertion order.
  QByteArray ToJson() const;
  // The same members in a QJsonObject (order lost), for readers.
  QJsonObject ToJsonObject() const;

 private:
  QStringList FKeys;
  QByteArrayList FValues;  // each member's value as JSON text
};

// A JSON array of ordered objects.
class TOrderedJsonArray {
 public:
  void Append(const TOrderedJsonObject& object) { FItems.append(object.ToJson()); }
  qsizetype Size() const { return FItems.size(); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  QByteArray ToJson() const;

 private:
  QByteArrayList FItems;  // each element as JSON text
};

// One JSON value (string, number, literal, array or QJsonObject) as compact JSON text.
QByteArray JsonValueText(const QJsonValue& value);

}  // namespace qorvix
