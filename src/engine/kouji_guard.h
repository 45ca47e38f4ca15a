#pragma once

#include <QString>
#include <exception>
#include <typeinfo>

#include "core/errors.h"
#include "engine/class_name.h"

namespace marlo::engine {

// Runs one public operation of the project records or the project list: whatever it raises leaves
// as TError with "<caught class> Raised in <objectClass>.<operation> (<caught message>)", so
// nested operations wrap again and the message reads like a call chain.
template <class TError, class F>
auto KoujiGuarded(const QString& objectClass, const QString& operation, F&& body) {
  try {
    return body();
  } catch (const ENorkaException& e) {
    throw TError(core::FormatRaisedInMethod(objectClass, operation, e));
  } catch (const std::exception& e) {
    throw TError(QStringLiteral("%1 Raised in %2.%3 (%4)")
                     .arg(DemangledClassName(typeid(e)), objectClass, operation,
                          QString::fromUtf8(e.what())));
  }
}

}  // namespace marlo::engine
