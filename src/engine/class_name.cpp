/*
 * Converts a type_info into a short class name used in event messages.
 */
#include "engine/class_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace marlo::engine {

QString DemangledClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // If demangling fails, the raw name is used.
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
  const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
  // Only the text after the last "::" is kept, so "marlo::engine::TFrameCatalog" becomes
  // "TFrameCatalog".
  return colon < 0 ? name : name.mid(colon + 2);
}

}  // namespace marlo::engine
