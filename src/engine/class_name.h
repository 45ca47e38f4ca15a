#pragma once

#include <QString>
#include <typeinfo>

namespace marlo::engine {

// Demangled name of a type without its namespaces ("TFrameCatalog").
QString DemangledClassName(const std::type_info& type);

// The class name that event messages quote for a subscriber: its own ClassName() when it has
// one, the Qt class name for QObjects, else the dynamic type's name.
template <class T>
QString ClassNameOf(const T* object) {
  if (object == nullptr) return QString();
  if constexpr (requires { object->ClassName(); }) {
    return QString(object->ClassName());
  } else if constexpr (requires { object->metaObject()->className(); }) {
    return QString::fromLatin1(object->metaObject()->className());
  } else if constexpr (std::is_polymorphic_v<T>) {
    return DemangledClassName(typeid(*object));
  } else {
    return DemangledClassName(typeid(T));
  }
}

}  // namespace marlo::engine
