#pragma once

#include "platform/exception.h"

namespace marlo::imaging {

// Quiet end of an image operation that has nothing to work on (no image size, a kind that is not
// an image, a bitmap or target size of zero). Callers catch it and show nothing; it is never
// reported to the user.
MARLO_DECLARE_EXCEPTION(EImageAbort, ENorkaException);

}  // namespace marlo::imaging
