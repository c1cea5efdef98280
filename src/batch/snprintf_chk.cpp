// The checked snprintf that libraries built with _FORTIFY_SOURCE call
// (cairo among them, for every number of a picture's paths), defined by
// lakereport-batch and exported from it, so that the libraries the picture
// module loads bind to it: the fixed-point forms are written by
// fixed_printf, every other call goes on to the C library's own, which
// also makes the check of the buffer's size.
#include <cstdarg>
#include <cstddef>

#include "batch/fixed_printf.h"

extern "C" int __vsnprintf_chk(char* out, std::size_t size, int flag, std::size_t room, const char* format,
                               std::va_list args) noexcept;

extern "C" __attribute__((visibility("default"))) int __snprintf_chk(char* out, std::size_t size, int flag,
                                                                     std::size_t room, const char* format,
                                                                     ...) noexcept {
  std::va_list args;
  va_start(args, format);
  std::optional<int> written;
  if (size <= room) {
    std::va_list copy;
    va_copy(copy, args);
    written = lakereport::fixed_printf(out, size, format, copy);
    va_end(copy);
  }
  const int length = written ? *written : __vsnprintf_chk(out, size, flag, room, format, args);
  va_end(args);
  return length;
}
