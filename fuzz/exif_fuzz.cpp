// libFuzzer entry over the photo metadata readers.
#include "exif_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (!marlo::imaging::fuzz::RunInput(bytes, size)) __builtin_trap();
  return 0;
}
