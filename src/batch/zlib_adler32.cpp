// zlib's Adler-32 sum, defined by lakereport-batch and exported from it, so
// that zlib, loaded with the picture module, binds the sum it takes of
// every byte it compresses to it: adler32_of for every checksum zlib
// itself makes, zlib's own sum for anything else.
#include <dlfcn.h>

#include <cstdint>

#include "batch/adler32_sum.h"

namespace {

constexpr unsigned long kBase = 65521;

using ZlibSum = unsigned long (*)(unsigned long, const unsigned char*, std::size_t);

// zlib's own adler32_z, from the zlib loaded with the module.
ZlibSum zlib_sum() {
  static const ZlibSum sum = [] {
    void* zlib = dlopen("libz.so.1", RTLD_LAZY | RTLD_NOLOAD);
    return zlib != nullptr ? reinterpret_cast<ZlibSum>(dlsym(zlib, "adler32_z")) : nullptr;
  }();
  return sum;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned long adler32(unsigned long adler,
                                                                        const unsigned char* bytes,
                                                                        unsigned int n) {
  // No bytes: the checksum to begin with.
  if (bytes == nullptr) return 1;
  if ((adler & 0xFFFF) < kBase && adler >> 16 < kBase)
    return lakereport::adler32_of(static_cast<std::uint32_t>(adler), bytes, n);
  if (const ZlibSum sum = zlib_sum()) return sum(adler, bytes, n);
  // Not a sum that zlib makes, and no zlib to ask: its parts reduced.
  const auto reduced = static_cast<std::uint32_t>((adler >> 16 & 0xFFFF) % kBase << 16 | (adler & 0xFFFF) % kBase);
  return lakereport::adler32_of(reduced, bytes, n);
}
