#pragma once

// Exception classes of the program's modules and the message formats with which a module wraps
// what it caught at its boundary. Each class derives directly from the common base and carries
// only its message. The file utilities and the buffered stream declare theirs beside their code;
// they are included here so that this header names every class.

#include <QString>

#include "core/buffered_stream.h"
#include "core/file_functions.h"
#include "platform/exception.h"

namespace marlo {

MARLO_DECLARE_EXCEPTION(ECustomFolderError, ENorkaException);
MARLO_DECLARE_EXCEPTION(EFolderUpdatedEventError, ENorkaException);
MARLO_DECLARE_EXCEPTION(EFolderMasterException, ENorkaException);
MARLO_DECLARE_EXCEPTION(EConfigChangedEventError, ENorkaException);
MARLO_DECLARE_EXCEPTION(ENorkaEngineError, ENorkaException);
MARLO_DECLARE_EXCEPTION(EListupItemsError, ENorkaException);
MARLO_DECLARE_EXCEPTION(ECatalogUpdaterError, ENorkaException);
MARLO_DECLARE_EXCEPTION(EKoujiItemError, ENorkaException);
MARLO_DECLARE_EXCEPTION(EKoujiItemsError, ENorkaException);
MARLO_DECLARE_EXCEPTION(ESampleKoujiError, ENorkaException);
MARLO_DECLARE_EXCEPTION(EFolderDataSaveError, ENorkaException);
MARLO_DECLARE_EXCEPTION(EFileUpdaterException, ENorkaException);
MARLO_DECLARE_EXCEPTION(ECatalogDNDException, ENorkaException);
MARLO_DECLARE_EXCEPTION(ECustomFrameTargetError, ENorkaException);
MARLO_DECLARE_EXCEPTION(ETesmaroControlError, ENorkaException);

namespace core {

// "%s Raised in %s. ( %s )": operation, caught class, caught message.
QString FormatRaisedIn(const QString& operation, const ENorkaException& e);
// "%s Raised in %s.%s (%s)": caught class, object class, method, caught message.
QString FormatRaisedInMethod(const QString& objectClass, const QString& method,
                             const ENorkaException& e);
// "%s : %s Raised. (%s)": operation, caught class, caught message.
QString FormatRaisedColon(const QString& operation, const ENorkaException& e);
// "%s でエラーが発生しました。\r\n\r\n%s\r\n%s\r\n": operation or component, class, message.
QString FormatErrorOccurred(const QString& operation, const ENorkaException& e);
// "%s.%s でエラーが発生しました。\r\n%s": class, method, message.
QString FormatMethodErrorOccurred(const QString& className, const QString& method,
                                  const QString& message);
// "\r\n\r\n%s.DoEvent
// でエラーが発生しました。\r\n\r\n\tEventOwner\t:%s\r\n\tEventType\t:%s\r\n\r\n%s\r\n\r\n"
QString FormatDoEventError(const QString& eventClass, const QString& owner,
                           const QString& eventType, const QString& message);
// "%s.DoEvent でエラーが発生しました。\r\n\r\n\tEventOwner\t:%s\r\n\tEventType\t:%d"
QString FormatDoEventErrorNumber(const QString& eventClass, const QString& owner, int eventType);

}  // namespace core
}  // namespace marlo
