#pragma once

// The libjpeg error handling that the decoder and the encoder share. libjpeg reports errors by
// a call that must not return: the codec runs between setjmp and longjmp in one frame that holds
// no object with a destructor, so the jump skips no cleanup. Private to the imaging layer.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstring>

namespace marlo::imaging {

struct TJpegErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// Clears the manager and returns libjpeg's standard error table with our exit (keep the message,
// jump back) and without warnings on stderr; the caller stores it in the codec's err field.
inline jpeg_error_mgr* InitJpegErrorManager(TJpegErrorManager& err) {
  std::memset(&err, 0, sizeof err);
  jpeg_error_mgr* table = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = [](j_common_ptr cinfo) {
    auto* self = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, self->Message);
    std::longjmp(self->Jump, 1);
  };
  err.Pub.output_message = [](j_common_ptr) {};
  return table;
}

}  // namespace marlo::imaging
