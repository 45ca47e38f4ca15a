/*
 * Builds JSON text by hand so that members keep the order they were inserted in. Each Insert
 * stores the key and the value already rendered as compact text, and ToJson joins them.
 * ToJsonObject parses that text again for readers that do not need the order.
 */
#include "bridge/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qorvix {

QByteArray JsonValueText(const QJsonValue& value) {
  // QJsonDocument writes only arrays and objects: wrap the value and take the brackets off.
  const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // The compact text of a one-element array is "[" followed by the value and then "]", so dropping
  // the first and last byte leaves the value's own text.
  return text.mid(1, text.size() - 2);
}

TOrderedJsonObject& TOrderedJsonObject::Insert(const QString& key, const QJsonValue& value) {
  FKeys.append(key);
  FValues.append(JsonValueText(value));
  return *this;
}

TOrderedJsonObject& TOrderedJsonObject::Insert(const QString& key,
                                               const TOrderedJsonObject& value) {
  FKeys.append(key);
  FValues.append(value.ToJson());
  return *this;
}

QByteArray TOrderedJsonObject::ToJson() const {
  QByteArray text("{");
  for (qsizetype i = 0; i < FKeys.size(); ++i) {
    if (i > 0) text += ',';
    // The key also goes through JsonValueText, so its quotes and escapes follow JSON string rules.
    text += JsonValueText(FKeys[i]) + ':' + FValues[i];
  }
  return text + '}';
}

QJsonObject TOrderedJsonObject::ToJsonObject() const {
  return QJsonDocument::fromJson(ToJson()).object();
}

QByteArray TOrderedJsonArray::ToJson() const {
  return '[' + FItems.join(',') + ']';
}

}  // namespace qorvix
