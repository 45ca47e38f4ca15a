#pragma once

#include "platform/exception.h"

namespace qorvix {

// The common base of the library's own errors, under a name the exception macro can inherit from.
using ENorkaException = marlo::ENorkaException;

}  // namespace qorvix
