#pragma once

#include <QString>
#include <exception>
#include <string>

namespace marlo {

// Common base of every exception the program raises on purpose. Modules catch only this base at
// their boundaries and re-raise their own class; anything else passes through unchanged.
// ClassName() is the name that wrapped messages quote.
class ENorkaException : public std::exception {
 public:
  explicit ENorkaException(QString message) : FMessage(std::move(message)) {
    FUtf8 = FMessage.toStdString();
  }
  ~ENorkaException() override = default;

  const QString& Message() const { return FMessage; }
  virtual QString ClassName() const { return QStringLiteral("ENorkaException"); }
  const char* what() const noexcept override { return FUtf8.c_str(); }

 private:
  QString FMessage;
  std::string FUtf8;
};

}  // namespace marlo

// Declares an exception class that derives from a base and reports its own class name.
#define MARLO_DECLARE_EXCEPTION(Name, Base)                              \
  class Name : public Base {                                             \
   public:                                                               \
    using Base::Base;                                                    \
    QString ClassName() const override { return QStringLiteral(#Name); } \
  }
