#include "batch/plot_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "core/base/file_errors.h"

namespace lakereport {

namespace {

using DrawEntry = decltype(&lakereport_draw_block_picture);

std::string running_program() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

// The module's entry, loaded once; the module stays loaded until the end.
DrawEntry draw_entry() {
  static DrawEntry entry = nullptr;
  if (entry) return entry;
  const std::string module = plot_module_path(running_program());
  // The module, cairo, pixman, FreeType and libpng are linked to bind every
  // symbol as they are loaded (BIND_NOW), so that a missing one is a failure
  // of dlopen; the others (the X libraries that cairo brings along,
  // fontconfig, zlib) bind theirs as they are first called, which for the X
  // libraries a picture never does: binding all of them at once took a
  // tenth of the loading.
  void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) throw RaisedError(std::string("cannot draw the picture: ") + dlerror(), {});
  entry = reinterpret_cast<DrawEntry>(dlsym(handle, kDrawPictureEntry));
  if (!entry) throw RaisedError("cannot draw the picture: " + module + " has no " + kDrawPictureEntry, {});
  return entry;
}

}  // namespace

std::string plot_module_path(const std::string& program) {
  const auto slash = program.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
  return folder + "/" LAKEREPORT_PLOT_MODULE_DIR "/lakereport-plot.so";
}

std::string drawn_block_picture(PictureFormat format, const WorkingData& data, const BlockCurve& curve) {
  const DrawnPicture drawn = draw_entry()(data, curve, format);
  const std::unique_ptr<char, decltype(&std::free)> bytes(drawn.bytes, &std::free);
  const std::unique_ptr<char, decltype(&std::free)> message(drawn.message, &std::free);
  const std::string text = message ? message.get() : "";
  switch (drawn.failure) {
    case DrawnPicture::kNone: break;
    case DrawnPicture::kRaised: throw RaisedError(text, {});
    case DrawnPicture::kOutOfMemory: throw RaisedError("cannot draw the picture: out of memory", {});
    case DrawnPicture::kOther: throw std::runtime_error(text);
  }
  return std::string(bytes.get(), drawn.size);
}

}  // namespace lakereport
