/*
 * Builds the texts with which a module wraps a caught exception or reports a failed event handler.
 * Each function fills one fixed pattern through QString::arg. Three put the caught class and
 * message beside an operation or method name, and the others build multi-line texts with CRLF
 * breaks. The DoEvent variants add tab-separated owner and type lines.
 */
#include "core/errors.h"

namespace marlo::core {

QString FormatRaisedIn(const QString& operation, const ENorkaException& e) {
  return QStringLiteral("%1 Raised in %2. ( %3 )").arg(operation, e.ClassName(), e.Message());
}

QString FormatRaisedInMethod(const QString& objectClass, const QString& method,
                             const ENorkaException& e) {
  // The caught class fills %1 and comes before the object class and method, unlike the
  // operation-first patterns around it.
  return QStringLiteral("%1 Raised in %2.%3 (%4)")
      .arg(e.ClassName(), objectClass, method, e.Message());
}

QString FormatRaisedColon(const QString& operation, const ENorkaException& e) {
  return QStringLiteral("%1 : %2 Raised. (%3)").arg(operation, e.ClassName(), e.Message());
}

QString FormatErrorOccurred(const QString& operation, const ENorkaException& e) {
  return QStringLiteral("%1 でエラーが発生しました。\r\n\r\n%2\r\n%3\r\n")
      .arg(operation, e.ClassName(), e.Message());
}

QString FormatMethodErrorOccurred(const QString& className, const QString& method,
                                  const QString& message) {
  return QStringLiteral("%1.%2 でエラーが発生しました。\r\n%3").arg(className, method, message);
}

QString FormatDoEventError(const QString& eventClass, const QString& owner,
                           const QString& eventType, const QString& message) {
  return QStringLiteral(
             "\r\n\r\n%1.DoEvent "
             "でエラーが発生しました。\r\n\r\n\tEventOwner\t:%2\r\n\tEventType\t:"
             "%3\r\n\r\n%4\r\n\r\n")
      .arg(eventClass, owner, eventType, message);
}

QString FormatDoEventErrorNumber(const QString& eventClass, const QString& owner, int eventType) {
  // The multi-string arg fills %1 and %2 with class and owner; the second, integer arg then takes
  // the lowest remaining marker, %3.
  return QStringLiteral(
             "%1.DoEvent でエラーが発生しました。\r\n\r\n\tEventOwner\t:%2\r\n\tEventType\t:%3")
      .arg(eventClass, owner)
      .arg(eventType);
}

}  // namespace marlo::core
